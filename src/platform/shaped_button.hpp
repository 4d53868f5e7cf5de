// The main window's navigation buttons: rounded, or shaped as an arrow
// pointing left ("&Anterior") or right ("&Siguiente").
#pragma once

#include <QAbstractButton>

namespace tarvel::ui {

class ShapedButton : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Shape { Rounded, ArrowLeft, ArrowRight };

  explicit ShapedButton(const QString& caption, Shape shape = Shape::Rounded,
                        QWidget* parent = nullptr);
  Shape shape() const { return shape_; }
  QSize sizeHint() const override { return {85, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPainterPath outline() const;

  Shape shape_;
  bool hovered_ = false;
};

}  // namespace tarvel::ui
