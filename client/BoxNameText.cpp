/*
 * Makes a box name fit one line and a bounded length: control, line- and paragraph-separator
 * characters become spaces, and a name longer than kMaxShownBoxNameChars is cut and ends in an
 * ellipsis.
 */
#include "BoxNameText.h"

QString boxNameText(const QString& name) {
  // One character past the limit is enough to tell below whether a cut is needed.
  QString text = name.left(kMaxShownBoxNameChars + 1);
  for (QChar& c : text) {
    const QChar::Category category = c.category();
    if (category == QChar::Other_Control || category == QChar::Separator_Line ||
        category == QChar::Separator_Paragraph)
      c = QLatin1Char(' ');
  }
  if (text.size() <= kMaxShownBoxNameChars) return text;
  int keep = kMaxShownBoxNameChars;
  // Half a surrogate pair would show as a broken character.
  if (text.at(keep - 1).isHighSurrogate()) --keep;
  return text.left(keep) + QChar(0x2026);
}
