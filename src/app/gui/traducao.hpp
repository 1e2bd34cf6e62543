#pragma once

class QCoreApplication;

namespace corvalis {

// Qt's own texts (file chooser, message-box buttons, calendar) and the dates and numbers the
// window shows, in European Portuguese whatever the system's language. Call once, after the
// application object exists and before any widget is made. Returns false when no Portuguese
// catalogue of Qt was found (the window then still works, with Qt's texts in English).
bool usar_portugues(QCoreApplication& aplicacao);

}  // namespace corvalis
