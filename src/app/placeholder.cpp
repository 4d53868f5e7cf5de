/*
 * Builds the window for a step that has no screen of its own: its title and a large centred label
 * both come from stepTitle(step), and each activation moves it to the step-screen position.
 */
#include "app/placeholder.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "app/controla.hpp"
#include "platform/help.hpp"
#include "platform/look.hpp"

namespace tarvel::app {

PlaceholderForm::PlaceholderForm(QWidget* owner, int step) : ui::Form(owner), step_(step) {
  setWindowTitle(stepTitle(step));
  setHelpContext(ui::kMainHelpContext);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(stepTitle(step), this);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(ui::pixelFont(QStringLiteral("Arial"), 20));
  layout->addWidget(label);
  resize(587, 429);
}

void PlaceholderForm::onActivate() {
  const QRect screen = screenArea();
  // Keeps the width from resize and fills the screen area's height from y 60 down to 25 pixels
  // above the bottom: on an area 768 high the window is 683 high.
  setBounds(0, 60, bounds().width(), screen.height() - 85);
}

}  // namespace tarvel::app
