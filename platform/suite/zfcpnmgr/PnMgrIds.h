#pragma once
// Resource ids of the paint engine's bar.
#define IDD_ZPM_BAR 100
#define IDW_ZPM_BAR 0xE840
