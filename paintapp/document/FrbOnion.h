#pragma once
// Display settings a document keeps for its views.

class COnionSkin {
public:
    int m_nDirection = 0; // 0 frames before the current one, 1 after it
    int m_nCount = 2;
    int m_nOpacity = 30;
    int m_bLayersOnly = 1;
};

class CPlayAroundRange {
public:
    int m_nBefore = 0;
    int m_nAfter = 0;
    int m_nMode = 0;
    int m_rcPlay[4] = {0, 0, 0, 0};
    int m_nOption1 = 0;
    int m_nOption2 = 0;
    int m_nFollowing = 0;
};
