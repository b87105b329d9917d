// The device types of the V-LAN controller.

#include "capture/plugins/deckserial/DeviceTable.h"

#include <cstring>

namespace deckserial {

// Holds a constant table of tape and disc machines and looks a row up by its type code. The lookup
// walks the rows from the top and hands back a pointer into the table itself, so the result stays
// valid for the life of the module and is not to be freed. The order of the rows and the exact
// spelling of the names, double spaces included, are compared with a reference text by
// DeviceTableMatchesTheTranscription, so a change to a row has to be made in both places.
const DeviceType kDeviceTypes[] = {
    {"AAD", "Alesis A-DAT", false},
    {"ABK", "Abekas digital disk recorder", true},
    {"AD2", "Ampex VPR-200,250,300 D-2", false},
    {"ADT", "ADT disk recorder", true},
    {"AG7", "Panasonic AG-7750,7650 SVHS", false},
    {"AJ5", "Panasonic AJ-D500", false},
    {"AVR", "ASC Video VR", false},
    {"AWD", "Accom WSD", false},
    {"BD1", "BTS DCR-300/500 D1", false},
    {"CTL", "Control L", false},
    {"CXP", "Panasonic 5 pin AG-1950/1960/1970, etc...", false},
    {"DDR", "Digital F/X DDR, AMT DDR", false},
    {"DVR", "Sony DVR-10, 20 series D2", false},
    {"DVW", "Sony Digital Betacam", false},
    {"EV9", "Sony EVO-9650 Hi-8", false},
    {"FPD", "Fostex PD-2 DAT", false},
    {"HD2", "Hitachi D2", false},
    {"HR2", "Hitachi HR-200 1\" type c", false},
    {"HR3", "Hitachi HR-230 1\" type c", false},
    {"J22", "JVC BR-S622, 822 S-VHS", false},
    {"J50", "JVC CR-850,600 3/4", false},
    {"J80", "JVC BR-S800U, BR-S500U SVHS", false},
    {"J82", "JVC 6600, 8200 3/4", false},
    {"J85", "JVC CR-8250,6650 3/4", false},
    {"J86", "JVC BR-8600U VHS", false},
    {"J8S", "JVC BR-S610,611,810,811 S-VHS", false},
    {"J91", "JVC SA-F911U", false},
    {"J95", "JVC BR-S925U", false},
    {"JDA", "JVC DAT", false},
    {"JM8", "JVC KR-M800U MII", false},
    {"JMS", "JVC KR-M820U MII", false},
    {"JS6", "JVC BR-S605U S-VHS", false},
    {"LVR", "Sony LVR-5000 series laser disc recorder", true},
    {"MBV", "Mitsubishi BV-2000 SVHS", false},
    {"PLQ", "Panasonic LQ-4000 laser disc recorder", true},
    {"PLV", "Pioneer laser disc players", true},
    {"PLX", "Panasonic  LX-150 laser disc", true},
    {"PQ2", "Panasonic TQ-2026,2027 laser disc", true},
    {"PS5", "Panasonic AG-5700", false},
    {"PTQ", "Panasonic TQ-3031 laser disc recoder", true},
    {"PV3", "Panasonic AB-7300,6300 S-VHS", false},
    {"PV6", "Panasonic AB-6500 VHS", false},
    {"PV7", "Panasonic AG-7500 S-VHS", false},
    {"PVW", "Sony PVW series betacam", false},
    {"S2U", "Sony 2260,2860 3/4", false},
    {"S5P", "Sony VP-5000 3/4", false},
    {"S5U", "Sony 5800,5850 3/4", false},
    {"S7H", "Sony EVO-9720 Hi-8", false},
    {"S7U", "Sony VP-7000,9000 series 3/4", false},
    {"S9H", "Sony EVO-9650", false},
    {"S9U", "Sony VO-9800,9850 3/4", false},
    {"SD1", "Sony D1 series", false},
    {"SD2", "Sony D2 series", false},
    {"SDA", "Sony DAT", false},
    {"SHD", "Sony HDL-5800 HDTV laser disc", true},
    {"SQF", "Sierra Design Lab Quickframe", false},
    {"SSV", "Sony SVO-9600,SVP-9000 SVHS", false},
    {"SUW", "Sony UVW-1200,UVW-1400", false},
    {"SV5", "Sony SVO-5800/5850", false},
    {"SVD", "Sony CVD-1000", false},
    {"TA8", "Tascam audio", false},
    {"TD8", "Tascam DA-88", false},
    {"TLV", "Teac laser disc", true},
    {"VDR", "Pioneer VDR-V1000 laser disc recorder", true},
    {"VP2", "Ampex VPR-2 1\" type C", false},
    {"VP8", "Ampex VPR-80", false},
    {"VP6", "Ampex VPR-6 1\"type C", false},
    {"VP3", "Ampex VPR-3 1\"type C", false},
    {"Y5S", "Sanyo GVR-S955 SVHS", false},
    {"Y9S", "Sanyo GVR-S950 SVHS", false},
};

// The count has to be taken here, where the whole array is visible: the header declares it without
// a bound, and sizeof cannot be applied to that.
const size_t kDeviceTypeCount = sizeof kDeviceTypes / sizeof kDeviceTypes[0];

// The code must be a terminated string and is compared whole and with case: "SD2" finds the Sony
// D2 row, while "sd2", "S" and "SD2 and more" find nothing. A longer reply therefore has to be cut
// to its three characters before the call.
const DeviceType* FindDeviceType(const char* code) {
    // A linear search, because the rows are not fully sorted: VP8 stands before VP6 and VP3.
    for (size_t i = 0; i < kDeviceTypeCount; ++i)
        if (std::strcmp(kDeviceTypes[i].code, code) == 0)
            return &kDeviceTypes[i];
    return nullptr;
}

} // namespace deckserial
