// The one XML policy every reader shares: what it refuses, and that what it accepts arrives whole.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "parsing/xml_push.hpp"

namespace {

using parsing::XmlErrorKind;
using parsing::XmlLimits;
using parsing::XmlPushParser;

// Writes the events down as text: "<a>", "[text]", "</>", "#comment", "?target data".
class Recorder : public parsing::XmlHandler {
 public:
  // Events are appended in arrival order, so comparing whole strings checks both which events came
  // and their order.
  std::string events;
  void start_element(const parsing::StartTag& start) override {
    events += "<" + std::string(start.local);
    // Attributes follow the tag name as local=value with entities already resolved, e.g. <r
    // a="&amp;"> records "<r a=&>".
    for (int i = 0; i < start.attribute_count; ++i) {
      events += " " + std::string(start.attribute_local(i)) + "=" + start.attribute_value(i);
    }
    events += ">";
  }
  void end_element() override { events += "</>"; }
  void characters(std::string_view text) override { events += "[" + std::string(text) + "]"; }
  void comment(std::string_view text) override { events += "#" + std::string(text); }
  void instruction(std::string_view target, std::string_view data) override {
    events += "?" + std::string(target) + " " + std::string(data);
  }
};

// Small limits so that the fixtures stay small.
XmlLimits small_limits() {
  XmlLimits limits;
  // Depth 8 and text 100 let the refusal cases use nested(9) and 101 characters, each one past a
  // limit, while the acceptance cases sit exactly on them.
  limits.max_depth = 8;
  limits.max_text = 100;
  return limits;
}

struct Outcome {
  std::optional<parsing::XmlError> error;
  std::string events;
};

// Feeds the document in pieces of `piece` bytes, then ends it.
Outcome parse(const std::string& xml, std::size_t piece, XmlLimits limits = small_limits()) {
  Recorder recorder;
  XmlPushParser parser(recorder, limits);
  bool ok = true;
  // Feeding stops at the first refusal, so no bytes reach a parser that has already failed; substr
  // clips the last piece when the size is not a multiple of piece.
  for (std::size_t at = 0; ok && at < xml.size(); at += piece) ok = parser.feed(std::string_view(xml).substr(at, piece));
  // finish runs only when every piece was taken, so an error it reports concerns the end of the
  // input.
  if (ok) ok = parser.finish();
  Outcome outcome;
  // The error is copied only on failure; a stop that leaves no error gives an outcome with no
  // error.
  if (!ok && parser.error()) outcome.error = *parser.error();
  outcome.events = recorder.events;
  return outcome;
}

// nested(2) gives "<a><a></a></a>", an element at depth 2.
std::string nested(int depth) {
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += "<a>";
  for (int i = 0; i < depth; ++i) xml += "</a>";
  return xml;
}

TEST(XmlPushPolicy, RefusesWhatItMust) {
  struct Case {
    const char* name;
    std::string xml;
    XmlErrorKind kind;
    const char* detail;  // part of libxml2's words, "" to skip
  };
  // Three levels that each repeat the one below ten times; the expected kind is doctype, so the
  // declaration itself is what gets refused.
  const std::string bomb =
      "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><r>&c;</r>";
  // The between-children case gives 60 characters of text and 41 of CDATA after a child, each
  // under 100 but 101 together, so the limit counts one run of text across text and CDATA pieces.
  const Case cases[] = {
      {"plain DOCTYPE", "<!DOCTYPE r><r/>", XmlErrorKind::doctype, ""},
      {"external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>", XmlErrorKind::doctype, ""},
      {"external subset", "<!DOCTYPE r SYSTEM \"http://example.com/r.dtd\"><r/>", XmlErrorKind::doctype, ""},
      {"entity bomb", bomb, XmlErrorKind::doctype, ""},
      {"undeclared entity", "<r>&x;</r>", XmlErrorKind::entity, "Entity 'x' not defined"},
      {"too deep", nested(9), XmlErrorKind::too_deep, "Excessive depth in document: 8"},
      {"too long text", "<r>" + std::string(101, 'x') + "</r>", XmlErrorKind::text_too_long, "huge text node"},
      {"too long text between children", "<r><a/>" + std::string(60, 'x') + "<![CDATA[" + std::string(41, 'y') + "]]></r>",
       XmlErrorKind::text_too_long, ""},
      {"mismatched tags", "<r><a></r>", XmlErrorKind::malformed, "mismatch"},
      {"cut short", "<r><a>text", XmlErrorKind::malformed, "Premature end of data in tag a line 1"},
      {"unbound prefix", "<p:r/>", XmlErrorKind::malformed, "prefix"},
      // Fed byte by byte, libxml2 words this one otherwise.
      {"bytes outside the encoding", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xe3</r>", XmlErrorKind::malformed, ""},
      {"nothing", "", XmlErrorKind::empty, "Document is empty"},
      {"only text", "no markup here", XmlErrorKind::empty, "Document is empty"},
  };
  for (const Case& c : cases) {
    // Each case runs once byte by byte and once in a single piece of 1 MiB, larger than any
    // fixture, so the verdict cannot depend on where the input is split.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{1} << 20}) {
      const Outcome outcome = parse(c.xml, piece);
      ASSERT_TRUE(outcome.error) << c.name << ", pieces of " << piece;
      EXPECT_EQ(outcome.error->kind, c.kind) << c.name << ", pieces of " << piece << ": " << outcome.error->detail;
      // find("") returns 0, so an empty detail passes for any wording.
      EXPECT_NE(outcome.error->detail.find(c.detail), std::string::npos)
          << c.name << ", pieces of " << piece << ": " << outcome.error->detail;
    }
  }
}

TEST(XmlPushPolicy, AcceptsWhatItMust) {
  struct Case {
    const char* name;
    std::string xml;
    std::string events;
  };
  const Case cases[] = {
      {"predefined entities and character references", "<r a=\"&amp;&lt;&#65;\">&amp;&lt;&gt;&quot;&apos;&#233;&#x41;</r>",
       "<r a=&<A>[&][<][>][\"]['][é][A]</>"},
      {"CDATA as text", "<r><![CDATA[<x>]]></r>", "<r>[<x>]</>"},
      {"comments and instructions", "<?xml version=\"1.0\"?><!--c--><r><?pi data?></r>", "#c<r>?pi data</>"},
      {"just deep enough", nested(8), "<a><a><a><a><a><a><a><a></></></></></></></></>"},
      {"just long enough", "<r>" + std::string(100, 'x') + "</r>", "<r>[" + std::string(100, 'x') + "]</>"},
      {"unbound prefix when namespaces are lax", "<p:r/>", "<r></>"},
  };
  for (const Case& c : cases) {
    XmlLimits limits = small_limits();
    // Only the case whose name contains "lax" turns strict namespaces off; there "<p:r/>" is
    // accepted and recorded under its local name as "<r></>".
    limits.strict_namespaces = std::string(c.name).find("lax") == std::string::npos;
    const Outcome whole = parse(c.xml, 1 << 20, limits);
    EXPECT_FALSE(whole.error) << c.name << ": " << whole.error->detail;
    // Text may come in more pieces when bytes do; joined, it is the same.
    const auto joined = [](std::string events) {
      // Every "][" is removed, so "[a][b]" becomes "[ab]" and text delivered in several pieces
      // compares equal to text delivered once.
      for (std::size_t at; (at = events.find("][")) != std::string::npos;) events.erase(at, 2);
      return events;
    };
    EXPECT_EQ(joined(whole.events), joined(c.events)) << c.name;
    const Outcome bytewise = parse(c.xml, 1, limits);
    EXPECT_FALSE(bytewise.error) << c.name;
    EXPECT_EQ(joined(bytewise.events), joined(c.events)) << c.name << ", byte by byte";
  }
}

// A handler that stops, throws or stops wanting text at the element it is told.
class Steering : public Recorder {
 public:
  // Must point at the parser before the first feed, since start_element dereferences it without a
  // check.
  XmlPushParser* parser = nullptr;
  std::string stop_at, throw_at, mute_at;
  void start_element(const parsing::StartTag& start) override {
    Recorder::start_element(start);
    // Recorder runs first, so the element where the handler stops or throws still shows as "<b>"
    // in the events.
    if (start.local == stop_at) parser->stop();
    if (start.local == throw_at) throw std::runtime_error("from the handler");
    // want_text is set again at every start tag, so muting b does not carry over: c's text still
    // arrives as "[3]".
    parser->want_text(start.local != mute_at);
  }
};

TEST(XmlPushHandler, StopsThrowsAndSkipsText) {
  const std::string xml = "<r><a>1</a><b>2</b><c>3</c></r>";
  struct Case {
    const char* name;
    const char* stop_at;
    const char* throw_at;
    const char* mute_at;
    std::string events;
    bool thrown;
  };
  const Case cases[] = {
      {"stopped at b", "b", "", "", "<r><a>[1]</><b>", false},
      {"thrown at b", "", "b", "", "<r><a>[1]</><b>", true},
      {"text of b not wanted", "", "", "b", "<r><a>[1]</><b></><c>[3]</></>", false},
  };
  for (const Case& c : cases) {
    Steering handler;
    XmlPushParser parser(handler);
    handler.parser = &parser;
    handler.stop_at = c.stop_at;
    handler.throw_at = c.throw_at;
    handler.mute_at = c.mute_at;
    bool thrown = false;
    bool ok = false;
    try {
      // finish runs only after a successful feed; a throw leaves ok false.
      ok = parser.feed(xml) && parser.finish();
    } catch (const std::runtime_error&) {
      thrown = true;
    }
    EXPECT_EQ(thrown, c.thrown) << c.name;
    // ok must be true exactly when the case neither stops nor throws.
    EXPECT_EQ(ok, !c.stop_at[0] && !c.throw_at[0]) << c.name;
    // Neither a stop nor a handler exception counts as a parse error.
    EXPECT_EQ(parser.error(), nullptr) << c.name;
    EXPECT_EQ(handler.events, c.events) << c.name;
    if (!ok) {
      // After a stop or a throw, every later feed is refused.
      EXPECT_FALSE(parser.feed("<more/>")) << c.name << ": nothing is parsed after a stop";
    }
  }
}

TEST(XmlPushHandler, DeclarationAndPosition) {
  Recorder recorder;
  XmlPushParser parser(recorder);
  // Three bytes come before the declaration and must not keep it from being seen; the input ends
  // with r open and a closed, so the depth is 1.
  ASSERT_TRUE(parser.feed("\xEF\xBB\xBF<?xml version=\"1.0\" standalone=\"yes\"?>\n<r>\n<a/>\n"));
  EXPECT_TRUE(parser.has_declaration());
  // standalone="yes" reads back as 1.
  EXPECT_EQ(parser.standalone(), 1);
  EXPECT_EQ(parser.depth(), 1u);
  EXPECT_FALSE(parser.finish());
  ASSERT_NE(parser.error(), nullptr);
  EXPECT_EQ(parser.error()->detail, "Premature end of data in tag r line 2");
}

}  // namespace
