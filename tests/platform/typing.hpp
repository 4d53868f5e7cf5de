// Keys and clicks as a user gives them, for the tests of typing into grids:
// each key goes to whatever has the focus when it is pressed, its release to
// whatever has it then (a key that closes a cell editor must not be let go
// over the editor it deleted), with the time between keys a typist takes.
#pragma once

#include <QApplication>
#include <QTest>

namespace tarvel::test {

// One stroke of `key`: pressed after `delayMs`, let go a moment later.
inline void stroke(Qt::Key key, Qt::KeyboardModifiers mods = {}, const QString& text = {},
                   int delayMs = 40) {
  QTest::qWait(delayMs);
  QWidget* target = QApplication::focusWidget();
  if (!target) target = QApplication::activeWindow();
  QTest::sendKeyEvent(QTest::Press, target, key, text, mods);
  QTest::qWait(15);
  target = QApplication::focusWidget();
  if (!target) target = QApplication::activeWindow();
  QTest::sendKeyEvent(QTest::Release, target, key, text, mods);
}

// Types `keys` one after the other: "\t" is Tab, "\x19" Shift+Tab, "\n"
// Enter, "\b" Backspace, "\x1b" Esc; other characters are typed as they are
// (any character of the keyboard's layout, accented ones too).
inline void typeKeys(const QString& keys, int delayMs = 40) {
  for (QChar ch : keys) {
    switch (ch.unicode()) {
      case '\t': stroke(Qt::Key_Tab, {}, {}, delayMs); break;
      case 0x19: stroke(Qt::Key_Backtab, Qt::ShiftModifier, {}, delayMs); break;
      case '\b': stroke(Qt::Key_Backspace, {}, {}, delayMs); break;
      case '\n': stroke(Qt::Key_Return, {}, QStringLiteral("\r"), delayMs); break;
      case 0x1b: stroke(Qt::Key_Escape, {}, {}, delayMs); break;
      default: {
        const char latin = ch.toLatin1();
        const Qt::Key key = latin >= 'a' && latin <= 'z'   ? Qt::Key(Qt::Key_A + (latin - 'a'))
                            : latin >= 'A' && latin <= 'Z' ? Qt::Key(Qt::Key_A + (latin - 'A'))
                            : latin >= '0' && latin <= '9' ? Qt::Key(Qt::Key_0 + (latin - '0'))
                                                           : Qt::Key_unknown;
        const Qt::KeyboardModifiers mods =
            latin >= 'A' && latin <= 'Z' ? Qt::ShiftModifier : Qt::NoModifier;
        stroke(key, mods, QString(ch), delayMs);
      }
    }
    QApplication::processEvents();
  }
}

}  // namespace tarvel::test
