#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <concepts>
#include <type_traits>

namespace quorvane {

// Loads every compiled translation embedded under ":/i18n" (one per area library).
// Call once on the main thread after the application object exists; later calls do nothing.
void installTranslations();

// The text for a dotted id ("menu.settings"); a missing text shows as its id.
// Inside a QObject subclass write quorvane::tr, or QObject::tr is picked instead.
QString tr(const char* id);

// A moment in the current locale's abbreviated date style ("Mar 5, 2026"), and the same
// followed by its short time ("Mar 5, 2026, 9:05 AM"), through ICU.
QString abbreviatedDate(const QDateTime& date);
QString abbreviatedDateTime(const QDateTime& date);

namespace detail {
inline QString formatArgument(const QString& text)
{
    return text;
}
inline QString formatArgument(QStringView text)
{
    return text.toString();
}
inline QString formatArgument(const char* text)
{
    return QString::fromUtf8(text);
}
template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
QString formatArgument(T value)
{
    // Digits grouped as the user's locale does it ("12,345").
    if constexpr (std::is_signed_v<T>)
        return QLocale().toString(static_cast<qlonglong>(value));
    else
        return QLocale().toString(static_cast<qulonglong>(value));
}
QString substitute(const QString& text, const QString* arguments, qsizetype count);
} // namespace detail

// tr(id) with its %1, %2, ... replaced in one pass (an argument's own "%1" stays as is).
// Arguments are text or integers; integers are written in the current locale.
template <typename... Args>
QString trFormat(const char* id, const Args&... args)
{
    const QString arguments[] = {detail::formatArgument(args)..., QString()};
    return detail::substitute(tr(id), arguments, qsizetype(sizeof...(Args)));
}

} // namespace quorvane
