// capdesk's help contexts and web addresses.

#include "capture/app/core/Help.h"

#include <cctype>

#include "capture/app/core/Frame.h"

namespace capdesk {

namespace {

// Help calls (as WinHelp takes them).
constexpr unsigned kHelpContext = 0x0001, kHelpContextPopup = 0x0008, kHelpFinder = 0x000B;

// Gives the bare topic number that MenuHelpContext turns into a help context. The result -1 means
// the command has no topic, so a new entry must never be negative.
int Topic(int command) {
    switch (command) {
    case 42772: return 105;
    case 42773: return 210;
    case 42774: return 201;
    case 42775: return 203;
    case 42776: return 304;
    case 42777: return 204;
    case 42779: return 205;
    case 42780: return 222;
    case 42781: return 206;
    case 42782: return 208;
    case 42783: return 209;
    case 42784: return 202;
    case 42785: return 213;
    case 42786: return 207;
    case 42787: return 306;
    case 42788: return 211;
    case 42789: return 212;
    case 42790: return 221;
    case 42791: return 601;
    case 42802: return 301;
    case 42803: return 302;
    case 42804: return 303;
    case 42805: return 305;
    case 42806: return 310;
    case 42807: return 309;
    case 42808: return 308;
    case 42809: return 322;
    case 42810: return 311;
    case 42812: return 317;
    case 42814: return 323;
    case 42815: return 400;
    case 42816: return 404;
    case 42817: return 460;
    case 42818: return 402;
    case 42819: return 403;
    case 42820: return 321;
    case 42821: return 405;
    case 42822: return 504;
    case 42823: return 214;
    case 42824: return 506;
    case 42825: return 500;
    case 42826: return 501;
    case 42827: return 502;
    case 42830: return 505;
    case 42831: return 803;
    case 42832: return 801;
    case 42833: return 800;
    case 42834: return 802;
    case 42835: return 704;
    case 42836: return 700;
    case 42837: return 701;
    case 42838: return 702;
    case 42842: return 102;
    case 41220: return 41220;
    case 57601: return 101;
    case 57664: return 703;
    case 57665: return 106;
    default:
        break;
    }
    // The offset runs in step with the ids: 42792 gives 601 and 42801 gives 610. Ids inserted into
    // this range must keep that order.
    if (command >= 42792 && command <= 42801)
        return command - 42792 + 601;  // the volume items: 601 to 610
    // Nine neighbouring commands share one topic, so MenuHelpContext gives 2110 for each of them.
    if (command >= 57616 && command <= 57624)
        return 110;
    // These ids serve as their own topics. They lie above 60000, so MenuHelpContext returns them
    // without the 2000 offset.
    if (command == 61215 || command == 61216 || (command >= 61224 && command <= 61226))
        return command;
    return -1;
}

}  // namespace

int MenuHelpContext(int command, int previous) {
    // The ten driver items, 820 to 829, are tested first because Topic has no entry for them and
    // the previous context would stay in force. The 0 returned here makes HelpCallFor choose the
    // finder.
    if (command >= kCmdDriverFirst && command < kCmdDriverFirst + 10)
        return 0;
    const int n = Topic(command);
    if (n < 0)
        return previous;
    // Topic 105 becomes context 2105, while 61215 stays 61215.
    return n < 60000 ? (n + 2000) & 0xFFFF : n;
}

HelpCall HelpCallFor(int context) {
    HelpCall call;
    call.data = static_cast<unsigned long>(context);
    // Context 0 means that no topic is known, so the finder opens and the window name stays empty.
    if (context == 0) {
        call.command = kHelpFinder;
    } else if (context == 2000 || context == 3020 || context == 3021 || context == 4000 || context == 5022) {
        // These contexts must be matched before the general branch below, which would send 3020,
        // 3021, 4000 and 5022 to ">m".
        call.window = ">main";
        call.command = kHelpContext;
    } else if (context > 2000) {
        call.window = ">m";
        // Contexts 4001 to 4999 open as popups, so 4100 is a popup while 2105 is an ordinary topic
        // in the same window.
        call.command = context >= 4001 && context <= 4999 ? kHelpContextPopup : kHelpContext;
    } else {
        // What is left lies below 2000 and gets no window name.
        call.command = kHelpContext;
    }
    return call;
}

int ToolBarHelpContext(int position) {
    // The index is the item's place on the bar, separators included, so a change to the bar's
    // order must be repeated here. The values are topics with the 2000 already added: 2101 belongs
    // to topic 101.
    static const int contexts[16] = {2101, 2102, 0, 2301, 2302, 2303, 0, 2400, 2404, 2402, 2403, 0, 2500, 2502, 0, 2505};
    // A position off the bar gives 0, the same as a separator.
    return position >= 0 && position < 16 ? contexts[position] : 0;
}

int ControlBarHelpContext(int command) {
    // Except for 42843, which Topic does not list, each value equals that command's Topic plus
    // 2000. A topic changed in one place must be changed in the other.
    switch (command) {
    case 42774: return 2201;
    case 42773: return 2210;
    case 42784: return 2202;
    case 42776: return 2304;
    case 42787: return 2306;
    case 42822: return 2504;
    case 42775: return 2203;
    case 42777: return 2204;
    case 42779: return 2205;
    case 42781: return 2206;
    case 42782: return 2208;
    case 42783: return 2209;
    case 42786: return 2207;
    case 42788: return 2211;
    case 42789: return 2212;
    case 42843: return 2214;
    default: return 0;
    }
}

bool IsWebAddress(const std::string& address) {
    std::string scheme;
    const size_t colon = address.find("://");
    if (colon == std::string::npos)
        return false;
    for (size_t i = 0; i < colon; ++i)
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(address[i])));
    if (scheme != "http" && scheme != "https")
        return false;
    if (address.size() == colon + 3)
        return false;
    // Reading the bytes as unsigned lets those above 127 pass; as negative values they would count
    // as control characters.
    for (unsigned char ch : address)
        if (ch <= ' ' || ch == 0x7F)
            return false;
    return true;
}

}  // namespace capdesk
