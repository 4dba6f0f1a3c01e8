#pragma once

#include <QFont>
#include <QString>

namespace paper {

// The CJK font that scripts/setup installs (fonts-arphic-uming): the fallback of every font
// that the windows name.
inline const QString& fallbackFontFamily() {
    static const QString family = QStringLiteral("AR PL UMing TW");
    return family;
}

// A font of the given family and character height in pixels, with the installed CJK font as
// the fallback when the family is not there.
QFont uiFont(const QString& family, int pixelSize);

// Makes the families that the windows name ("細明體", "新細明體") fall back to the installed
// CJK font wherever they are used. Called once at start-up.
void installFontFallbacks();

}  // namespace paper
