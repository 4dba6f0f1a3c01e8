#include "app/fonts.h"

#include <QGuiApplication>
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
    // Chinese text in the system font (window titles, message boxes) takes the same face as
    // the windows: the Traditional forms, and one face of the collection loaded, not two.
    QFont font = QGuiApplication::font();
    if (!font.families().contains(fallbackFontFamily())) {
        font.setFamilies({font.family(), fallbackFontFamily()});
        QGuiApplication::setFont(font);
    }
}

}  // namespace paper
