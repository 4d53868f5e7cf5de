// The dialog service, the error display and the Spanish set-up.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "dbase/dbase.hpp"
#include "platform/application.hpp"
#include "platform/dialogs.hpp"
#include "platform/wait.hpp"

using namespace tarvel::ui;

// ScriptedDialogs takes the place of the dialog service while it lives; queued answers are used in
// order, one by each question that offers a choice.
TEST(ScriptedDialogs, AnswersQuestionsInOrderAndLogsEverything) {
  ScriptedDialogs script;
  script.answer(Answer::Yes);
  script.answer(Answer::Ok);

  dialogs().showMessage("Proceso terminado");
  // A box with the Ok button alone returns Ok without using the queue, so Yes goes to the
  // YesNoCancel question below.
  EXPECT_EQ(dialogs().messageBox("Sin elección"), Answer::Ok);  // takes no answer
  EXPECT_EQ(dialogs().messageBox("Borrar tipos?", Buttons::YesNoCancel, Icon::Question),
            Answer::Yes);
  EXPECT_EQ(dialogs().messageBox("¿Seguro?", Buttons::OkCancel), Answer::Ok);
  EXPECT_EQ(script.pendingAnswers(), 0u);

  ASSERT_EQ(script.shown().size(), 4u);
  EXPECT_EQ(script.texts(),
            QStringList({"Proceso terminado", "Sin elección", "Borrar tipos?", "¿Seguro?"}));
  EXPECT_EQ(script.shown()[0].kind, ScriptedDialogs::Kind::Message);
  // A plain message gets the caption "Tarvel", while a message box gets "Atención".
  EXPECT_EQ(script.shown()[0].caption, "Tarvel");
  const auto& box = script.shown()[2];
  EXPECT_EQ(box.kind, ScriptedDialogs::Kind::Box);
  EXPECT_EQ(box.caption, "Atención");
  EXPECT_EQ(box.buttons, Buttons::YesNoCancel);
  EXPECT_EQ(box.icon, Icon::Question);
  EXPECT_EQ(box.answer, Answer::Yes);
  EXPECT_FALSE(box.unanswered);
}

TEST(ScriptedDialogs, UnscriptedQuestionIsCancelledAndMarked) {
  ScriptedDialogs script;
  // With nothing queued, a question comes back as Cancel and is logged as unanswered; an input
  // query returns false and leaves the value as it was.
  EXPECT_EQ(dialogs().messageBox("¿Transformar?", Buttons::OkCancel), Answer::Cancel);
  EXPECT_TRUE(script.last().unanswered);
  QString value = "viejo";
  EXPECT_FALSE(dialogs().inputQuery("Carpeta", "Nombre:", value));
  EXPECT_EQ(value, "viejo");
  EXPECT_TRUE(script.last().unanswered);
}

TEST(ScriptedDialogs, InputsTakeScriptedTextOrCancel) {
  ScriptedDialogs script;
  script.answerInput("DATOS2");
  // A queued cancel makes the next input box return its default text, here "A1".
  script.cancelInput();
  script.answerInput("X");

  QString value = "DATOS";
  EXPECT_TRUE(dialogs().inputQuery("Salvar datos", "Nueva carpeta:", value));
  EXPECT_EQ(value, "DATOS2");
  EXPECT_EQ(dialogs().inputBox("Curso", "Abreviatura:", "A1"), "A1");  // cancelled
  EXPECT_EQ(dialogs().inputBox("Curso", "Abreviatura:", "A1"), "X");

  ASSERT_EQ(script.shown().size(), 3u);
  EXPECT_EQ(script.shown()[0].kind, ScriptedDialogs::Kind::InputQuery);
  EXPECT_EQ(script.shown()[0].caption, "Salvar datos");
  EXPECT_EQ(script.shown()[0].text, "Nueva carpeta:");
  EXPECT_EQ(script.shown()[1].kind, ScriptedDialogs::Kind::InputBox);
  EXPECT_EQ(script.shown()[1].answer, Answer::Cancel);
}

// Scripts nest like a stack: each one, on leaving its scope, puts back whatever service was in
// place when it was made.
TEST(ScriptedDialogs, InstallsItselfAndRestoresThePreviousService) {
  DialogService* before = &dialogs();
  {
    ScriptedDialogs outer;
    EXPECT_EQ(&dialogs(), &outer);
    {
      ScriptedDialogs inner;
      EXPECT_EQ(&dialogs(), &inner);
    }
    EXPECT_EQ(&dialogs(), &outer);
  }
  EXPECT_EQ(&dialogs(), before);
}

// The real boxes: the button set, the icon and the caption reach the user,
// and the button pressed comes back.
TEST(QtDialogs, MessageBoxShowsTheButtonSetAndReturnsThePressedOne) {
  // Each case pairs the requested buttons and icon with the Qt button set and icon the box must
  // show, the button to press, and the answer it must give.
  struct Case {
    Buttons buttons;
    Icon icon;
    QMessageBox::StandardButtons expectedSet;
    QMessageBox::Icon expectedIcon;
    QMessageBox::StandardButton press;
    Answer expected;
  };
  const Case cases[] = {
      {Buttons::Ok, Icon::None, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok, Answer::Ok},
      {Buttons::OkCancel, Icon::Question, QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Question, QMessageBox::Cancel, Answer::Cancel},
      {Buttons::OkCancel, Icon::Information, QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Information, QMessageBox::Ok, Answer::Ok},
      {Buttons::YesNoCancel, Icon::Exclamation,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Warning,
       QMessageBox::No, Answer::No},
  };
  QtDialogService service;
  for (const Case& c : cases) {
    QString caption;
    QMessageBox::StandardButtons set;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // messageBox blocks in the box's own event loop; this zero-delay timer fires inside that loop,
    // reads the box and clicks a button, which ends the loop.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      caption = box->windowTitle();
      set = box->standardButtons();
      icon = box->icon();
      box->button(c.press)->click();
    });
    EXPECT_EQ(service.messageBox("Texto", c.buttons, c.icon, kAttention), c.expected);
    EXPECT_EQ(caption, "Atención");
    EXPECT_EQ(set, c.expectedSet);
    EXPECT_EQ(icon, c.expectedIcon);
  }
}

// A question asked while a wait window shows (the recount's "Borrar
// tipos?") belongs to that window, so that it comes up over it.
TEST(QtDialogs, AQuestionDuringAWaitStandsOverTheWaitWindow) {
  QWidget owner;
  owner.show();
  WaitWindow wait(&owner, QStringLiteral("Calculando los tipos"));
  // showNow makes the wait window visible at once, so it is on screen when the question is asked.
  wait.showNow();
  QtDialogService service;
  QWidget* parent = nullptr;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    parent = box->parentWidget();
    box->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(service.messageBox("Borrar tipos?", Buttons::YesNoCancel, Icon::None, kAttention), Answer::No);
  // The box's parent is the wait window, not the owner window behind it.
  EXPECT_EQ(parent, &wait);
}

// A window's title is its caption alone: a display name of the program would
// be appended to every one of them by the platform ("Atención — Tarvel").
TEST(QtDialogs, TitlesCarryNoProgramName) {
  // The name is saved and put back so that later tests see the application as it was set up.
  const QString name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(QStringLiteral("otro"));
  // Without a display name of its own the application shows its name.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "otro");
  QCoreApplication::setApplicationName(name);
}

TEST(QtDialogs, InputBoxIsWideEnoughForItsCaptionAndReturnsTheText) {
  const QString caption = QStringLiteral("Alojar los datos en carpeta ...");
  QtDialogService service;
  // Accepting copies the dialog's text into the value; rejecting leaves the value as given.
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    QString title;
    int width = 0;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      width = box->width();
      box->setTextValue(QStringLiteral("Curso 2025"));
      accept ? box->accept() : box->reject();
    });
    QString value = QStringLiteral("Nuevos datos");
    EXPECT_EQ(service.inputQuery(caption, QStringLiteral("Nombre de la carpeta:"), value), accept);
    EXPECT_EQ(value, accept ? "Curso 2025" : "Nuevos datos");
    EXPECT_EQ(title, caption);
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The box must be at least as wide as the caption set in the bold application font plus 100
    // pixels.
    EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(caption) + 100);
  }
}

// The README walks a new user through the import's name prompt: the button
// it tells them to press must be the one the prompt shows.
TEST(QtDialogs, TheReadmeNamesTheNamePromptsButtonAsItReads) {
  QtDialogService service;
  QString ok;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    auto* buttons = box->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->button(QDialogButtonBox::Ok), nullptr);
    // The '&' that marks a shortcut letter is removed so that the text compares as it reads on
    // screen.
    ok = buttons->button(QDialogButtonBox::Ok)->text().remove(QLatin1Char('&'));
    box->reject();
  });
  QString value = QStringLiteral("Nueva Carpeta");
  service.inputQuery(QStringLiteral("Alojar los datos en carpeta ..."), QStringLiteral("Nombre de la carpeta:"), value);
  EXPECT_EQ(ok, "Aceptar");
  QFile readme(QStringLiteral(TARVEL_README));
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  // The step may wrap over two lines.
  const QString text = QString::fromUtf8(readme.readAll()).simplified();
  EXPECT_TRUE(text.contains(QStringLiteral("(or keep \"Nueva Carpeta\") and press \"%1\"").arg(ok)))
      << "the README's import steps do not name the button " << ok.toStdString();
}

// A one-word notice ("Proceso terminado") must not make a box so narrow that
// the window manager cuts its title.
TEST(QtDialogs, ShortMessagesKeepTheirTitleWhole) {
  QtDialogService service;
  for (const bool plain : {true, false}) {
    SCOPED_TRACE(plain);
    QString title;
    int width = 0;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      width = box->width();
      box->button(QMessageBox::Ok)->click();
    });
    if (plain)
      service.showMessage(QStringLiteral("Hecho"));
    else
      service.messageBox(QStringLiteral("Hecho"), Buttons::Ok, Icon::None, kAttention);
    // Both the plain notice and the one-button box must be at least as wide as inputWidthFor gives
    // for their title.
    EXPECT_GE(width, inputWidthFor(title));
  }
}

// These checks rely on the Spanish translations and locale being installed for the whole test run:
// translated button texts and a decimal comma.
TEST(QtDialogs, StandardButtonsAndNumbersAreSpanish) {
  QMessageBox box(QMessageBox::NoIcon, kAttention, "x",
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), "Cancelar");
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Sí");
  EXPECT_EQ(QLocale().toString(2.5, 'f', 1), "2,5");
}

TEST(ErrorDisplay, ShowsTheEngineMessageInTheAttentionBox) {
  ScriptedDialogs script;
  // showError shows the engine's message as it is, in an Ok box with the exclamation icon.
  showError(tarvel::dbase::DbError("No existe el campo NGRUP en la tabla cursos"));
  ASSERT_EQ(script.shown().size(), 1u);
  EXPECT_EQ(script.last().caption, "Atención");
  EXPECT_EQ(script.last().text, "No existe el campo NGRUP en la tabla cursos");
  EXPECT_EQ(script.last().buttons, Buttons::Ok);
  EXPECT_EQ(script.last().icon, Icon::Exclamation);
}

TEST(ErrorDisplay, GuardedCodeStopsAtTheErrorAndReportsIt) {
  ScriptedDialogs script;
  int reached = 0;
  // guarded runs the code, stops at the first DbError, shows its message and returns false; the
  // second increment is never reached.
  EXPECT_FALSE(guarded([&] {
    ++reached;
    throw tarvel::dbase::DbError("Tabla alum: no se puede abrir");
    ++reached;
  }));
  EXPECT_EQ(reached, 1);
  // Without an error guarded returns true and shows nothing, so the log keeps one text.
  EXPECT_TRUE(guarded([&] { ++reached; }));
  EXPECT_EQ(reached, 2);
  EXPECT_EQ(script.texts(), QStringList({"Tabla alum: no se puede abrir"}));
}

// An error escaping a handler reaches the application's display, and the
// program keeps handling events afterwards.
TEST(ErrorDisplay, ErrorFromAnEventHandlerIsShownAndTheProgramGoesOn) {
  ScriptedDialogs script;
  QPushButton failing("falla");
  QPushButton working("funciona");
  int failures = 0, clicks = 0;
  QObject::connect(&failing, &QPushButton::clicked, [&] {
    ++failures;
    throw tarvel::dbase::DbError("Error en la tabla cursos");
  });
  QObject::connect(&working, &QPushButton::clicked, [&] { ++clicks; });
  failing.show();
  working.show();

  // Each click on the failing button throws inside the handler; the error is shown and the next
  // click is still handled.
  QTest::mouseClick(&failing, Qt::LeftButton);
  QTest::mouseClick(&failing, Qt::LeftButton);
  QTest::mouseClick(&working, Qt::LeftButton);

  EXPECT_EQ(failures, 2);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(script.texts(),
            QStringList({"Error en la tabla cursos", "Error en la tabla cursos"}));
  EXPECT_EQ(script.last().caption, "Atención");
}
