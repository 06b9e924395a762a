// F1 in each receive window, and the settings dialog's help button, open the page of that window.
#include "HelpTestSupport.h"
#include "ReceiveDialogsTestSupport.h"
#include "TFormConfigPop3.h"
#include "TFormConfigPop3ConfigConnectTest.h"
#include "TFormPop3EventLog.h"
#include "WidgetChecks.h"

#include <QPushButton>

namespace {

TEST(ReceiveHelpTest, EveryWindowOpensItsOwnPage) {
    TRecordingUserInteraction ui;
    TScopedUserInteraction scope(&ui);
    TFormConfigPop3 settings(nullptr);
    ExpectF1Opens(ui, &settings, HelpPage::Pop3Settings);
    EXPECT_EQ(KeyboardFaults(&settings).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(HelpOpened(ui, [&] { Child<QPushButton>(&settings, "BtnHelp")->click(); }),
              HelpUrl(HelpPage::Pop3Settings));
    TFormPop3EventLog log(nullptr);
    ExpectF1Opens(ui, &log, HelpPage::ProtocolLog);
    EXPECT_EQ(KeyboardFaults(&log).join(QLatin1Char('\n')).toStdString(), "");
    // The test connects to a port nobody listens on and fails at once.
    TFormConfigPop3ConfigConnectTest test(nullptr);
    test.SetConfig(TPop3Config(QString(), QStringLiteral("localhost"), QStringLiteral("u"),
                               QStringLiteral("p"), 1, false, true, false));
    test.RunTest();
    ExpectF1Opens(ui, &test, HelpPage::Pop3Test);
    EXPECT_EQ(KeyboardFaults(&test).join(QLatin1Char('\n')).toStdString(), "");
}

} // namespace
