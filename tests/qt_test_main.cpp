// Runs the tests inside the program's application object, offscreen unless
// the environment chooses another platform.
#include <gtest/gtest.h>

#include "platform/application.hpp"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  tarvel::ui::Application app(argc, argv);
  tarvel::ui::installSpanish(app);
  return RUN_ALL_TESTS();
}
