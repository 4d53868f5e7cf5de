// Forms, help, colours, the shaped buttons and the small pieces of the screens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/form.hpp"
#include "platform/gradient_panel.hpp"
#include "platform/help.hpp"
#include "platform/look.hpp"
#include "platform/panes.hpp"
#include "platform/shaped_button.hpp"
#include "platform/wait.hpp"

using namespace tarvel::ui;

// Each integer is read as 0x00BBGGRR. For example, 16744576 = 255·65536 + 128·256 + 128, which
// gives blue 255, green 128 and red 128.
TEST(Colours, WindowsColourValuesAreBlueGreenRed) {
  EXPECT_EQ(winColor(16744576), QColor(128, 128, 255));
  EXPECT_EQ(winColor(12639424), QColor(192, 220, 192));
  EXPECT_EQ(winColor(8454143), QColor(255, 255, 128));
  EXPECT_EQ(winColor(255), QColor(255, 0, 0));
  EXPECT_EQ(toWinColor(QColor(128, 128, 255)), 16744576u);
}

// The screens' widths were laid out for Arial's metrics: the screens, the
// bar's pictures and the program's own widgets get a font that has them.
TEST(Fonts, ScreensAndWidgetsHaveArialsMetrics) {
  // Either family counts, since both have the same metrics.
  const QStringList metricCompatible = {"Liberation Sans", "Arial"};
  for (const QFont& font : {screenFont(), pixelFont("Arial", 12, true), QApplication::font()}) {
    const QString family = QFontInfo(font).family();
    EXPECT_TRUE(metricCompatible.contains(family)) << family.toStdString();
  }
  // The application-wide font is 8 points.
  EXPECT_EQ(QFontInfo(QApplication::font()).pointSize(), 8);
}

TEST(GradientPanel, RunsFromTheFirstColourAtTheTopToTheSecondAtTheBottom) {
  GradientPanel panel(nullptr, 16744576, 12639424);
  panel.resize(40, 200);
  const QImage image = panel.grab().toImage();
  // Up to 3 per channel is allowed, as the edge rows of the gradient may be blended.
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
  };
  EXPECT_TRUE(near(image.pixelColor(20, 0), QColor(128, 128, 255)));
  EXPECT_TRUE(near(image.pixelColor(20, image.height() - 1), QColor(192, 220, 192)));
}

// Counts how often the activation and closing hooks run.
class ProbeForm : public Form {
 public:
  using Form::Form;
  int activations = 0;
  int closes = 0;

 protected:
  void onActivate() override { ++activations; }
  void onClose() override { ++closes; }
};

// A Form with an owner is still its own top-level window, yet it is deleted with the owner;
// QPointer shows this by turning null.
TEST(Form, IsASeparateWindowThatGoesWithItsOwner) {
  auto* owner = new QWidget;
  QPointer<Form> form = new Form(owner);
  EXPECT_TRUE(form->isWindow());
  EXPECT_EQ(form->parentWidget(), owner);
  delete owner;
  EXPECT_TRUE(form.isNull());
}

TEST(Form, F1OpensTheFormsHelpContext) {
  RecordingHelp recorded;
  ProbeForm form;
  form.setHelpContext(2003);
  form.showModeless();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // F1 asks for the form's own help context, and only once.
  QTest::keyClick(&form, Qt::Key_F1);
  EXPECT_EQ(recorded.contexts(), std::vector<int>({2003}));
  EXPECT_EQ(kHelpFile, "OSTRELAM7.HLP");
}

// Help asked from the bar at the top of the screen and help asked from a
// screen below it come up in one place, clear of the bar.
TEST(HelpWindow, StandsInOnePlaceWhicheverWindowAsks) {
  HelpWindowService service;
  // Installing the window service returns the previous one. The guard puts it back on every exit
  // from the test, including an early return from a failed ASSERT.
  struct Installed {
    HelpService* previous;
    ~Installed() { setHelp(previous); }
  } installed{setHelp(&service)};
  Form bar;
  bar.setHelpContext(2000);
  Form screen;
  screen.setHelpContext(2003);
  std::vector<QRect> places;
  // The bar sits at the top, 61 pixels tall. The screen starts at y 60, so it overlaps the bar's
  // last pixel row.
  for (const auto& [form, bounds] : {std::pair{&bar, QRect(0, 0, 480, 61)},
                                     std::pair{&screen, QRect(0, 60, 587, 429)}}) {
    form->showModeless();
    form->setBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QTest::keyClick(form, Qt::Key_F1);
    ASSERT_NE(service.window(), nullptr);
    ASSERT_TRUE(service.window()->isVisible());
    places.push_back(service.window()->frameGeometry());
    // The help window is closed so the next F1 has to show and place it again.
    service.window()->close();
  }
  EXPECT_EQ(places[0], places[1]);
  // The help window lies below the bar's bottom edge and inside the usable screen area.
  EXPECT_GE(places[0].top(), 61);
  EXPECT_TRUE(Form::screenArea().contains(places[0]));
}

TEST(Form, ModalShowingReturnsTheResultThatClosedIt) {
  ProbeForm form;
  // A zero-delay timer fires once showModal has entered its event loop, so the lambda runs while
  // the form is modal.
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(form.isShownModal());
    EXPECT_EQ(QApplication::activeModalWidget(), &form);
    // Setting a result ends the modal loop; showModal returns that result, hides the form and runs
    // onClose once.
    form.setModalResult(mrOk);
  });
  EXPECT_EQ(form.showModal(), mrOk);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.closes, 1);

  // Closed by the user: no result.
  QTimer::singleShot(0, [&] { form.close(); });
  EXPECT_EQ(form.showModal(), mrNone);
  EXPECT_EQ(form.closes, 2);
}

TEST(Form, EscapePressesItsCancelButton) {
  ProbeForm form;
  auto* other = new QPushButton("&Seleccionar", &form);
  auto* cancel = new QPushButton("&Cancelar", &form);
  cancel->move(0, 40);
  int cancelled = 0;
  QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancelled; });
  QTimer::singleShot(0, [&] {
    other->setFocus();
    // With no cancel button set, Escape neither closes the form nor clicks anything.
    QTest::keyClick(other, Qt::Key_Escape);  // nothing without a cancel button
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(cancelled, 0);
    form.setCancelButton(cancel);
    // Once a cancel button is set, Escape clicks it even while focus is on another button.
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
    form.setModalResult(mrCancel);
  });
  EXPECT_EQ(form.showModal(), mrCancel);
}

TEST(Form, ActivationAndClosingHooksRun) {
  ProbeForm form;
  form.showModeless();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_GE(form.activations, 1);
  form.close();
  EXPECT_EQ(form.closes, 1);
  EXPECT_FALSE(form.isVisible());
}

TEST(Form, PlacementIsTheOuterWindowInPixels) {
  ProbeForm form;
  form.showModeless();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The bounds are those of the outer window frame, in pixels, and they read back exactly as they
  // were set.
  form.setBounds(0, 60, 587, 429);
  EXPECT_EQ(form.bounds(), QRect(0, 60, 587, 429));
  form.setOuterHeight(300);
  // Changing the height and then the top keeps the left edge and the width.
  form.setTop(70);
  EXPECT_EQ(form.bounds(), QRect(0, 70, 587, 300));
}

TEST(ShapedButton, ArrowsAreHitOnlyInsideTheirShape) {
  struct Case {
    ShapedButton::Shape shape;
    QPoint inside;
    QPoint outside;
  };
  // Every button is 85×24. The outside points lie in the corners the shape leaves out, and the
  // inside points lie within the shape.
  const Case cases[] = {
      {ShapedButton::Shape::ArrowLeft, {3, 12}, {1, 1}},
      {ShapedButton::Shape::ArrowRight, {81, 12}, {83, 1}},
      {ShapedButton::Shape::Rounded, {42, 12}, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.shape));
    ShapedButton button("&Siguiente", c.shape);
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    // A click outside the shape emits no clicked signal; the click inside emits exactly one.
    QTest::mouseClick(&button, Qt::LeftButton, {}, c.outside);
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&button, Qt::LeftButton, {}, c.inside);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.size(), QSize(85, 24));
    EXPECT_EQ(button.font().pixelSize(), 12);
    EXPECT_TRUE(button.font().bold());
  }
}

TEST(TwoPaneSplitter, FirstPaneKeepsItsWidthWhenTheWindowGrows) {
  TwoPaneSplitter splitter(Qt::Horizontal);
  splitter.setPanes(new QLabel("grid"), nullptr);
  // The position is the width of the first pane.
  splitter.setPosition(456);
  splitter.resize(587, 300);
  splitter.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));
  EXPECT_EQ(splitter.position(), 456);
  // When the window grows, all the extra width goes to the second pane.
  splitter.resize(900, 300);
  QApplication::processEvents();
  EXPECT_EQ(splitter.position(), 456);
}

TEST(HelpText, IsReadOnlyOnItsBackgroundAndNoTabStop) {
  HelpText text;
  // 8454143 is read as BGR and gives the yellow (255, 255, 128), which becomes the Base colour of
  // the palette.
  text.setBackground(winColor(8454143));
  text.setHtml("<p>Seleccione el curso</p>");
  EXPECT_TRUE(text.isReadOnly());
  EXPECT_EQ(text.focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(text.palette().color(QPalette::Base), QColor(255, 255, 128));
  EXPECT_EQ(text.toPlainText(), "Seleccione el curso");
}

TEST(WaitWindow, ShowsItsCaptionAndTheCurrentText) {
  WaitWindow wait(nullptr, "Clasificando los tipos");
  wait.showNow();
  EXPECT_EQ(wait.windowTitle(), "Un momento, por favor");
  EXPECT_EQ(wait.text(), "Clasificando los tipos");
  wait.setText("Asignando grupos");
  EXPECT_EQ(wait.findChild<QLabel*>()->text(), "Asignando grupos");
  // The wait window has a fixed size whatever its text.
  EXPECT_EQ(wait.size(), QSize(237, 51));
}

TEST(HourglassCursor, LastsWhileTheGuardLives) {
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  {
    // Override cursors stack, so the hourglass lasts until both guards are destroyed.
    HourglassCursor outer;
    HourglassCursor inner;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
