#include "app/fonts.h"

#include <QStringList>

namespace paper {

QFont uiFont(const QString& family, int pixelSize) {
    QFont font;
    font.setFamilies({family, fallbackFontFamily()});
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

void installFontFallbacks() {
    for (const QString& family : {QStringLiteral("細明體"), QStringLiteral("新細明體"),
                                  QStringLiteral("PMingLiU"), QStringLiteral("MingLiU")})
        QFont::insertSubstitution(family, fallbackFontFamily());
}

}  // namespace paper
