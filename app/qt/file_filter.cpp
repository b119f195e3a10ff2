#include "app/qt/file_filter.h"

#include <QStringList>

namespace tarrock {

QString toQtFilter(std::string_view filter) {
    const QStringList parts = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QStringList patterns;
        const QString given = i + 1 < parts.size() ? parts[i + 1] : QString();
        if (parts[i].trimmed().isEmpty() && given.trimmed().isEmpty()) continue;  // a trailing '|'

        for (const QString& p : given.split(u';', Qt::SkipEmptyParts)) {
            const QString trimmed = p.trimmed();
            if (trimmed.isEmpty()) continue;
            for (const QString& variant : {trimmed, trimmed.toLower()})
                if (!patterns.contains(variant)) patterns.append(variant);
        }
        if (patterns.isEmpty()) patterns.append(QStringLiteral("*"));
        entries.append(parts[i].trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return entries.join(QStringLiteral(";;"));
}

}  // namespace tarrock
