/*
 * Asks for a JSON file name with a modal dialog, blocking until it closes; a cancelled dialog
 * gives nullopt.
 */
#include "app/DialogFilePicker.h"

#include <QDir>
#include <QFileDialog>

namespace quorvane {

namespace {

QString jsonFilter()
{
    return QStringLiteral("JSON (*.json)");
}

} // namespace

std::optional<QString> DialogFilePicker::saveFileName(const QString& suggestedName)
{
    // A bare name is placed in the home folder, while an absolute path is kept as it is.
    QFileDialog dialog(nullptr, QString(), QDir::home().filePath(suggestedName), jsonFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added only when the typed name has no suffix: "backup" becomes "backup.json".
    dialog.setDefaultSuffix(QStringLiteral("json"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> DialogFilePicker::openFileName()
{
    QFileDialog dialog(nullptr, QString(), QDir::homePath(), jsonFilter());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only a file that exists can be accepted, whereas saving also takes a new name.
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace quorvane
