#include "shell/housedialog.h"
#include "support/recordingnotifier.h"

#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Closing asks before typed text is lost, but only for what was typed in the
// dialog itself: a dialog it opened (adding an operator from the rights
// window) is its child object, and what was typed there was saved or
// abandoned there.
TEST(HouseDialogUi, AsksOnlyForItsOwnTypedFields)
{
    RecordingNotifier notifier;
    uihelpers::HouseDialog dlg;
    dlg.setNotifier(&notifier);
    auto* own = new QLineEdit(&dlg);
    own->setObjectName(u"own"_s);
    auto* lay = new QVBoxLayout(&dlg);
    lay->addWidget(own);
    auto* nested = new QDialog(&dlg);
    auto* nestedEdit = new QLineEdit(nested);
    nestedEdit->setObjectName(u"nested"_s);
    dlg.show();

    nestedEdit->setText(u"zhang3"_s);
    dlg.reject();
    EXPECT_TRUE(notifier.questions.isEmpty());
    EXPECT_FALSE(dlg.isVisible());

    dlg.show();
    own->setText(u"typed"_s);
    notifier.answers = {false};
    dlg.reject();
    EXPECT_EQ(notifier.questions, QStringList{uihelpers::HouseDialog::discardQuestion()});
    EXPECT_TRUE(dlg.isVisible());
}
