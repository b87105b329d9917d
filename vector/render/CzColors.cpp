#include "vector/render/CzColors.h"

#include <cstring>

bool CzGradient::operator==(const CzGradient& other) const {
    return std::memcmp(&m_GradOption, &other.m_GradOption, sizeof m_GradOption) == 0;
}

bool CzTexture::operator==(const CzTexture& other) const {
    return std::memcmp(&m_TextureOption, &other.m_TextureOption, sizeof m_TextureOption) == 0;
}

bool CzPalette::operator==(const CzPalette& other) const {
    return m_nApplyMode == other.m_nApplyMode &&
           std::memcmp(&m_GradOption, &other.m_GradOption, sizeof m_GradOption) == 0;
}

bool CzColor::operator==(const CzColor& other) const {
    if (m_nType != other.m_nType)
        return false;
    switch (m_nType) {
    case 0: // none
        return true;
    case 1: // pure colour
        return m_PureColor == other.m_PureColor;
    case 2: // gradient
        return m_Gradient == other.m_Gradient;
    case 3: // texture
        return m_Texture == other.m_Texture;
    case 4: // palette
        return m_Palette == other.m_Palette;
    default:
        return false;
    }
}

bool CzFillColor::operator==(const CzFillColor& other) const {
    if (m_nType != other.m_nType)
        return false;
    switch (m_nType) {
    case 0: // none
        return true;
    case 1: // pure colour
        return m_PureColor == other.m_PureColor;
    case 2: // gradient
        return m_Gradient == other.m_Gradient;
    case 3: // texture
        return m_Texture == other.m_Texture;
    default:
        return false;
    }
}

bool CzLineColor::operator==(const CzLineColor& other) const {
    if (m_nType != other.m_nType)
        return false;
    switch (m_nType) {
    case 0: // none
        return true;
    case 1: // pure colour
        return m_PureColor == other.m_PureColor;
    case 4: // palette
        return m_Palette == other.m_Palette;
    default:
        return false;
    }
}
