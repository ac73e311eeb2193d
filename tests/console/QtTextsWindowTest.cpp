// Qt's own words in the station's dialogs come in Russian once Qt's translations are installed, and
// the firmware file dialog comes back to the folder it was last left in.

#include "qttext/QtTranslations.h"
#include "tests/console/ServiceStation.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <fstream>

namespace {

QStringList buttonTexts(const QWidget* dialog) {
    QStringList texts;
    const auto* box = dialog->findChild<QDialogButtonBox*>();
    if (box == nullptr)
        return texts;
    for (const QAbstractButton* button : box->buttons())
        texts << button->text().remove(u'&');
    texts.sort();
    return texts;
}

QStringList labelTexts(const QWidget* dialog) {
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text().remove(u'&');
    return texts;
}

class QtTextsWindow : public ServiceStation {
protected:
    void SetUp() override {
        ServiceStation::SetUp();
        m_translator = InstallQtTranslations(*qApp);
        ASSERT_NE(m_translator, nullptr) << "Qt's Russian translations are not installed";
    }
    void TearDown() override {
        if (m_translator != nullptr) {
            QCoreApplication::removeTranslator(m_translator);
            m_translator->deleteLater();
        }
        ServiceStation::TearDown();
    }

    QTranslator* m_translator = nullptr;
};

TEST_F(QtTextsWindow, FirmwareFileDialogAndTheFlashQuestionSpeakRussian) {
    QStringList fileButtons, fileLabels, inputButtons;
    QString folderType;
    ASSERT_TRUE(QDir(m_data.path()).mkpath("hex"));
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        fileButtons = buttonTexts(dialog);
        fileLabels = labelTexts(dialog);
        // The type column, which Qt's own translation leaves in English.
        if (const auto* model = dialog->findChild<QFileSystemModel*>())
            folderType = model->type(model->index(m_data.filePath("hex")));
        dialog->reject();
    });
    station->mProchaClick();
    EXPECT_EQ(fileButtons, (QStringList{"Открыть", "Отмена"}));
    EXPECT_EQ(fileLabels, (QStringList{"Перейти к:", "Имя файла:", "Типы файлов:"}));
    EXPECT_EQ(folderType, "Папка");

    // The F7 question.
    whenModal<QInputDialog>([&](QInputDialog* dialog) {
        EXPECT_EQ(dialog->objectName(), QStringLiteral("InputQuery"));
        inputButtons = buttonTexts(dialog);
        dialog->reject();
    });
    station->mReadFLASHClick();
    // Qt's Russian translation keeps "OK" as it is.
    EXPECT_EQ(inputButtons, (QStringList{"OK", "Отмена"}));
}

TEST_F(QtTextsWindow, FirmwareFileDialogReturnsToItsLastFolderAndLeavesTheWorkingDirectory) {
    const QString workingDirectory = QDir::currentPath();
    ASSERT_TRUE(QDir(m_data.path()).mkpath("firmware/new"));
    const QString folder = QDir(m_data.filePath("firmware/new")).canonicalPath();
    const QString refused = folder + "/empty.hex";
    std::ofstream(refused.toStdString()) << ":00000001FF\r\n";

    const struct {
        const char* what;
        bool choose; // choose the file, else cancel after going to the folder
    } rounds[] = {{"chosen", true}, {"cancelled", false}};
    for (const auto& round : rounds) {
        QString openedIn;
        // First showing: wherever Qt starts; the operator goes to the folder.
        whenModal<QFileDialog>([&](QFileDialog* dialog) {
            if (round.choose) {
                // The file holds no data: the refusal's box follows.
                whenModal<QMessageBox>([](QMessageBox* box) { box->accept(); });
                chooseFile(dialog, folder, QFileInfo(refused).fileName());
            } else {
                dialog->setDirectory(folder);
                dialog->reject();
            }
        });
        station->mProchaClick();
        whenModal<QFileDialog>([&](QFileDialog* dialog) {
            openedIn = dialog->directory().canonicalPath();
            dialog->setDirectory(QDir::rootPath());
            dialog->reject();
        });
        station->mCompareFileClick();
        EXPECT_EQ(openedIn, folder) << round.what;
        EXPECT_EQ(QDir::currentPath(), workingDirectory) << round.what;
    }
}

} // namespace
