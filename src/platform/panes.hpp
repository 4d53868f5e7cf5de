// Pieces of the data-entry screens: the two-pane splitter and the read-only
// help text.
#pragma once

#include <QSplitter>
#include <QTextEdit>

namespace tarvel::ui {

// Two panes side by side (Qt::Horizontal) or one above the other; the first
// pane keeps its size in pixels when the window is resized.
class TwoPaneSplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit TwoPaneSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);
  // The panes; each is created empty when not given.
  void setPanes(QWidget* first, QWidget* second);
  QWidget* firstPane() const { return widget(0); }
  QWidget* secondPane() const { return widget(1); }
  // Width (or height) of the first pane in pixels.
  void setPosition(int pixels);
  int position() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int position_ = -1;
};

// A read-only, rich-text help box on a coloured background; not a tab stop.
class HelpText : public QTextEdit {
  Q_OBJECT

 public:
  explicit HelpText(QWidget* parent = nullptr);
  void setBackground(const QColor& colour);
};

}  // namespace tarvel::ui
