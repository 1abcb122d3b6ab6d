// The parts of the window that are made or brought up to date only when needed: what the user
// sees of them is the same as if they were made at start and redrawn on every change.
#include "WindowFixture.h"

#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <gtest/gtest.h>
#include <vector>

namespace {

class WindowParts : public ::testing::Test, public WindowFixture {};

} // namespace

TEST_F(WindowParts, TheOpenDialogKeepsItsFilterSuffixAndFolderFromOneUseToTheNext) {
    struct Seen {
        QFileDialog* dialog;
        QStringList filters;
        QString selectedFilter, suffix, folder;
    };
    std::vector<Seen> seen;
    TForm1::Environment environment;
    environment.showError = [this](QWidget*, const QString& message) { errors << message; };
    environment.chooseFile = [&](QFileDialog& dialog) {
        seen.push_back({&dialog, dialog.nameFilters(), dialog.selectedNameFilter(),
                        dialog.defaultSuffix(), dialog.directory().absolutePath()});
        dialog.setDirectory(QString::fromStdString(home())); // where the user went
        return QString();                                    // and cancelled
    };
    environment.home = home();
    environment.deviceFolder = devices();
    TForm1 form(std::move(environment));

    form.CornerButton1->click();
    form.CornerButton1->click();

    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& use : seen) {
        EXPECT_EQ(use.filters, QStringList({"Binary files *.bin (*.bin)", "All files (*.*)"}));
        EXPECT_EQ(use.selectedFilter, "Binary files *.bin (*.bin)");
        EXPECT_EQ(use.suffix, "bin");
    }
    EXPECT_EQ(seen[1].dialog, seen[0].dialog);
    EXPECT_EQ(seen[1].folder, QDir(QString::fromStdString(home())).absolutePath());
    EXPECT_EQ(seen[0].dialog->parentWidget(), &form);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(WindowParts, TheToolBarShowsTheLogoFittedIntoIt) {
    TForm1& form = open();
    const QPixmap logo(QStringLiteral(ZELMFLASH_SOURCE_DIR "/app/logo.png"));
    ASSERT_FALSE(logo.isNull());
    const QImage fitted =
        logo.scaled(form.Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(form.Image1->pixmap().toImage().convertToFormat(QImage::Format_ARGB32), fitted);
}
