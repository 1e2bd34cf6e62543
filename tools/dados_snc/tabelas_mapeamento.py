"""Suggestions for account codes companies use that the chart has no specific row for.

(source, plain target, target if debit, target if credit). A source covers every account that starts
with it; the longest source wins, so a group's catch-all yields to a more specific entry.
"""

SUGESTOES = [
    # Loans and leases kept without the current / non-current digit.
    ("2511", "25112", "", ""),
    ("2513", "25132", "", ""),
    # Catch-alls of groups with an "other" row.
    ("14", "", "1431", "1432"),
    ("23", "238", "", ""),
    ("24", "248", "", ""),
    ("26", "268", "", ""),
    ("27", "278", "", ""),
    ("28", "", "281", "282"),
    ("29", "298", "", ""),
    # Purchases and consumption of raw materials numbered as in the former chart (POC).
    ("316", "312", "", ""),
    ("616", "612", "", ""),
    # Accumulated depreciation numbered after the asset account it covers.
    ("4286", "4283", "", ""),
    ("4486", "4485", "", ""),
    ("55", "552", "", ""),
    ("57", "579", "", ""),
    ("58", "589", "", ""),
    ("59", "599", "", ""),
    ("622", "6228", "", ""),
    ("623", "6238", "", ""),
    ("624", "6248", "", ""),
    ("625", "6258", "", ""),
    ("626", "6268", "", ""),
    ("62", "6268", "", ""),
    ("63", "638", "", ""),
    ("68", "688", "", ""),
    ("69", "698", "", ""),
    ("78", "788", "", ""),
    ("79", "798", "", ""),
    # Income tax posted to its group without the sub-account.
    ("812", "8121", "", ""),
]
