#include "Tgridparamstring.h"

namespace TGridParamString {

QString GetColName(int index) {
    if (index < 0 || index >= 16384)
        return QString();
    QString name;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

} // namespace TGridParamString
