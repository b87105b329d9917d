/*
 * Gathers the general helpers of the engine: paths and text files, splitting and formatting text,
 * number parsing, times and dates, the command line, and fitting or filling pictures. The parsers
 * check a whole text and fall back to the caller's default instead of accepting a valid beginning.
 * Text scanning uses positions that count from 1 and are advanced by GetNextBlock, so a caller
 * starts at 1 and loops until false. CmdLine_Join writes switches in the quoted form that
 * CmdLine_ParamGetStr looks for. Box fitting and cropping share one calculation, FitBox.
 */
#include "converter/engine/base/miscprocs.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Environment.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/image/IMGBasic.h"
#include "platform/base/CRand.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Process.h"

namespace framemill {

namespace {

// Changes ASCII letters only and keeps the length, so an offset found in the result is also valid
// in the original text; CmdLine_ParamGetStr depends on this.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The text without blanks and control characters at either end.
std::string TrimText(const std::string& s) {
    size_t first = 0, last = s.size();
    // Without the cast, bytes above 127 could be negative where char is signed, and would be
    // trimmed as if they were blanks.
    while (first < last && static_cast<unsigned char>(s[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ')
        --last;
    return s.substr(first, last - first);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number with a point and an optional exponent, nothing else.
bool ParseReal(const std::string& s, double& value) {
    // The form is checked by hand before the conversion, because from_chars would also accept
    // words such as "inf" and "nan". ".5" and "5." pass, but a lone "." has no digit and fails, as
    // does "1e".
    size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t mantissa = 0;
    while (i < n && IsDigit(s[i]))
        ++i, ++mantissa;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && IsDigit(s[i]))
            ++i, ++mantissa;
    }
    if (mantissa == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t exponent = 0;
        while (i < n && IsDigit(s[i]))
            ++i, ++exponent;
        if (exponent == 0)
            return false;
    }
    if (i != n)
        return false;
    // from_chars does not accept a leading plus sign, so it is skipped. s[0] exists, since at
    // least one digit was found.
    size_t start = s[0] == '+' ? 1 : 0;
    auto [end, ec] = std::from_chars(s.data() + start, s.data() + n, value, std::chars_format::general);
    // A number too large for a double, such as 1e999, is reported through ec and refused.
    return ec == std::errc() && end == s.data() + n && std::isfinite(value);
}

// A decimal integer with an optional sign that fits in 32 bits.
bool ParseInt(const std::string& text, LONG& result) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size())
        return false;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return false;
        value = value * 10 + (text[i] - '0');
        // Checking after each digit keeps value far from overflowing, however long the text is.
        // The bound is one above the largest LONG so that -2147483648 can pass; the positive
        // 2147483648 is refused after the sign is applied.
        if (value > 2147483648ll)
            return false;
    }
    if (negative)
        value = -value;
    if (value > 2147483647ll)
        return false;
    result = static_cast<LONG>(value);
    return true;
}

// A real cut toward zero and held within the 32-bit range.
LONG TruncToLong(double value) {
    double t = std::trunc(value);
    // Written as a negated comparison so that NaN also ends here and gives the smallest value;
    // casting NaN to LONG would be undefined.
    if (!(t > -2147483648.0))
        return -2147483647 - 1;
    if (t > 2147483647.0)
        return 2147483647;
    return static_cast<LONG>(t);
}

// Days since 1899-12-30 to a calendar date; false outside the years 1 to 9999.
bool DecodeDate(double date, int& year, int& month, int& day) {
    if (!std::isfinite(date) || date < -693593.0 || date >= 2958466.0)
        return false;
    // The calculation lets years begin in March, so that a leap day is the last day of its year,
    // and works in eras of 400 years or 146097 days. For date 25569, z is 719468, era 4, doe
    // 135080, yoe 369 and doy 306; mp is then 10, which gives day 1, month 1 and, with the extra
    // year for January and February, 1970.
    long long z = static_cast<long long>(std::floor(date)) - 25569 + 719468; // days from 0000-03-01
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return year >= 1 && year <= 9999;
}

// A switch argument "/Name:value" whose value is not quoted yet.
bool IsBareSwitch(const std::string& arg, size_t& colon) {
    if (arg.size() < 3 || arg[0] != '/')
        return false;
    size_t i = 1;
    while (i < arg.size() && (std::isalnum(static_cast<unsigned char>(arg[i])) || arg[i] == '_'))
        ++i;
    if (i == 1 || i >= arg.size() || arg[i] != ':')
        return false;
    colon = i;
    return arg.find('"') == std::string::npos;
}

// Scales a picture to a box in proportion. With crop unset it lies inside the box; with crop set
// it covers the box and the surplus is to be cut. For 400x300 and a 200x200 box, sx is 0.5 and sy
// about 0.67: fitting gives 200x150 with offsets 0 and 25, cropping gives 266x200 with offsets 33
// and 0. line is the caller's line, passed on with an error.
void FitBox(bool crop, LONG width, LONG height, LONG boxWidth, LONG boxHeight, bool force, LONG& offsetX,
            LONG& offsetY, LONG& newWidth, LONG& newHeight, int line) {
    newWidth = width;
    newHeight = height;
    // Unless forced, a picture that already fits is only centred and not enlarged. This return
    // comes before MonEnterCatch, so no MonLeave is owed.
    if (!force && width <= boxWidth && height <= boxHeight) {
        offsetX = (boxWidth - width) / 2;
        offsetY = (boxHeight - height) / 2;
        return;
    }
    MonEnterCatch();
    try {
        double sx = static_cast<double>(boxWidth) / width;
        double sy = static_cast<double>(boxHeight) / height;
        // A zero picture side makes the quotient infinite or NaN, and an empty box makes it zero.
        // The negated comparisons are true for NaN too.
        if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy))
            ErrSet(kErrFamilyGeneral, 1, line);
        bool widthFirst = crop ? sx > sy : sx < sy;
        if (widthFirst) {
            newWidth = boxWidth;
            newHeight = TruncToLong(height * sx);
        } else {
            newHeight = boxHeight;
            newWidth = TruncToLong(width * sy);
        }
        // Truncation can reduce a thin side to nothing: 1000x1 in a 100x100 box would have height
        // 0.
        newWidth = std::max<LONG>(newWidth, 1);
        newHeight = std::max<LONG>(newHeight, 1);
        // The absolute value serves both modes: when fitting it is the margin inside the box, when
        // cropping the part of the scaled picture beyond the box on one side. The wider type keeps
        // the subtraction from overflowing.
        offsetX = static_cast<LONG>(std::llabs(static_cast<long long>(boxWidth) - newWidth) / 2);
        offsetY = static_cast<LONG>(std::llabs(static_cast<long long>(boxHeight) - newHeight) / 2);
    } catch (...) {
        MonExcept();
    }
    MonLeave();
    // With an error recorded, the outputs still get defined values: the whole box without offsets.
    if (!ErrNone()) {
        newWidth = boxWidth;
        newHeight = boxHeight;
        offsetX = 0;
        offsetY = 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Paths and files

std::string AddBS(const std::string& path) {
    TraceScope trace("miscprocs.AddBS");
    // An empty path stays empty, so a folder that could not be found does not turn into the root
    // folder.
    if (path.empty() || path.back() == '/')
        return path;
    return path + '/';
}

// Removes all trailing separators, so the root folder "/" becomes an empty string.
std::string RemoveBS(const std::string& path) {
    TraceScope trace("miscprocs.RemoveBS");
    std::string result = path;
    while (!result.empty() && result.back() == '/')
        result.pop_back();
    return result;
}

std::string GetAppDir() {
    TraceScope trace("miscprocs.GetAppDir");
    return AppFolder();
}

std::string ForceFileExt(const std::string& fileName, const std::string& extension) {
    TraceScope trace("miscprocs.ForceFileExt");
    return kn::ChangeExtension(fileName, extension);
}

std::string FileToStr(const std::string& fileName) {
    std::string text;
    MonitoredCatch("miscprocs.FileToStr", [&] {
        LONG handle = kUnsetMark;
        TXTOpen(handle, fileName, 0);
        std::string line;
        bool first = true;
        while (TXTReadLn(handle, line)) {
            // A separate flag is used because text is still empty after an empty first line, whose
            // line break must be kept. Breaks go between lines, so none is added after the last.
            if (!first)
                text += "\r\n";
            text += line;
            first = false;
        }
        TXTClose(handle);
    });
    return text;
}

void StrToFile(const std::string& fileName, const std::string& text, bool append) {
    MonitoredCatch("miscprocs.StrToFile", [&] {
        LONG handle = kUnsetMark;
        TXTOpen(handle, fileName, append ? kFileAppend : kFileCreate);
        TXTWrite(handle, text);
        TXTClose(handle);
    });
}

// ---------------------------------------------------------------------------
// Texts

std::string InsertSep(const std::string& text, const std::string& separator, int groupSize) {
    TraceScope trace("miscprocs.InsertSep");
    if (groupSize <= 0)
        return text;
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        size_t fromRight = text.size() - i;
        // Groups are counted from the right: "1234567" with "," and 3 gives 1,234,567. The test
        // for i > 0 keeps a separator from leading a text such as "123456".
        if (i > 0 && fromRight % static_cast<size_t>(groupSize) == 0)
            result += separator;
        result += text[i];
    }
    return result;
}

// The bytes cover the full range from 0 to 255, so the result can hold zeros and control
// characters and is not meant as a C string.
std::string RandomStr(int length) {
    TraceScope trace("miscprocs.RandomStr");
    std::string result;
    for (int i = 0; i < length; ++i)
        result += static_cast<char>(crt_rand() % 256);
    return result;
}

std::string PluralStr(LONG count, const std::string& one, const std::string& others) {
    return count == 1 ? one : others;
}

std::string CutWithElipsis(const std::string& text, int maximum) {
    TraceScope trace("miscprocs.CutWithElipsis");
    if (static_cast<LONGLONG>(text.size()) <= maximum)
        return text;
    // Room for the three dots is taken from the maximum: with 8, "abcdefghij" becomes "abcde...".
    int keep = maximum - 3 > 0 ? maximum - 3 : 0;
    return text.substr(0, static_cast<size_t>(keep)) + "...";
}

std::string RepChar(char c, int count) {
    TraceScope trace("miscprocs.RepChar");
    return count > 0 ? std::string(static_cast<size_t>(count), c) : std::string();
}

// position is both the place to start from and the result, counted from 1. It stays unchanged when
// nothing is found.
bool FindNextMarker(const std::string& text, const std::string& marker, int& position) {
    TraceScope trace("miscprocs.FindNextMarker");
    if (marker.empty())
        return false;
    // The last place where the marker could start. Signed arithmetic matters: a marker longer than
    // the text gives zero or less, and the loop does not run.
    LONGLONG last = static_cast<LONGLONG>(text.size()) - static_cast<LONGLONG>(marker.size()) + 1;
    LONGLONG start = position < 1 ? 1 : position;
    for (LONGLONG p = start; p <= last; ++p) {
        if (text.compare(static_cast<size_t>(p - 1), marker.size(), marker) == 0) {
            position = static_cast<int>(p);
            return true;
        }
    }
    return false;
}

// Returns the text up to the next delimiter and moves position past it. "a,b" gives "a" with
// position 3, then "b" with position 4, then false. An empty text gives no block, and a delimiter
// at the very end is not followed by an empty one. An empty delimiter is never found, so the rest
// comes back as one block.
bool GetNextBlock(const std::string& text, const std::string& delimiter, std::string& block, int& position) {
    TraceScope trace("miscprocs.GetNextBlock");
    if (position > static_cast<LONGLONG>(text.size()))
        return false;
    if (position < 1)
        position = 1;
    int found = position;
    if (FindNextMarker(text, delimiter, found)) {
        block = text.substr(static_cast<size_t>(position - 1), static_cast<size_t>(found - position));
        position = found + static_cast<int>(delimiter.size());
    } else {
        block = text.substr(static_cast<size_t>(position - 1));
        position = static_cast<int>(text.size()) + 1;
    }
    return true;
}

// Only CR LF ends a line; a lone LF stays inside it, so callers with such text must convert it
// first, as GetDesktopFolder does.
bool GetNextLine(const std::string& text, std::string& line, int& position) {
    TraceScope trace("miscprocs.GetNextLine");
    return GetNextBlock(text, "\r\n", line, position);
}

std::string IIfStr(bool flag, const std::string& first, const std::string& second) {
    return flag ? first : second;
}
LONG IIfInt(bool flag, LONG first, LONG second) {
    return flag ? first : second;
}
double IIfFloat(bool flag, double first, double second) {
    return flag ? first : second;
}

// ---------------------------------------------------------------------------
// Numbers

double RoundEx(int decimals, double value) {
    TraceScope trace("miscprocs.RoundEx");
    int d = ClampInt(decimals, 0, 10);
    double scale = std::pow(10.0, d);
    // Cuts toward zero instead of rounding to the nearest: with 2 decimals, 1.239 gives 1.23 and
    // -1.239 gives -1.23.
    return std::trunc(value * scale) / scale;
}

double StrToFloatDef(const std::string& text, double defaultValue) {
    TraceScope trace("miscprocs.StrToFloatDef");
    double value = 0;
    return ParseReal(TrimText(text), value) ? value : defaultValue;
}

// Unlike StrToFloatDef this does not trim, so " 5" gives the default.
LONG StrToIntDef(const std::string& text, LONG defaultValue) {
    TraceScope trace("miscprocs.StrToIntDef");
    LONG value = 0;
    return ParseInt(text, value) ? value : defaultValue;
}

std::string TrimFloatToStr(int width, int decimals, double value) {
    TraceScope trace("miscprocs.TrimFloatToStr");
    std::string text = FloatToStrEx(width, decimals, value);
    // Zeros are removed only after a decimal point, so 100 keeps its zeros while 1.500 becomes 1.5
    // and 2.000 becomes 2.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text;
}

// Takes bare digits; a prefix such as 0x gives the default. The sum is unsigned, so FFFFFFFF
// becomes -1 and, beyond eight digits, only the last eight count.
LONG HexToInt(const std::string& text, LONG defaultValue) {
    TraceScope trace("miscprocs.HexToInt");
    if (text.empty())
        return defaultValue;
    DWORD value = 0;
    for (char c : text) {
        DWORD digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<DWORD>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<DWORD>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<DWORD>(c - 'a' + 10);
        else
            return defaultValue;
        value = value * 16u + digit;
    }
    return static_cast<LONG>(value);
}

// Jumps to the opposite end and does not carry the excess over: in the range 0 to 9, both 10 and
// 12 give 0.
LONG WrapAround(LONG value, LONG minimum, LONG maximum) {
    TraceScope trace("miscprocs.WrapAround");
    if (value < minimum)
        return maximum;
    if (value > maximum)
        return minimum;
    return value;
}

LONG DivisibleInt(LONG value, LONG divisor) {
    TraceScope trace("miscprocs.DivisibleInt");
    if (divisor == 0)
        throw std::domain_error("Division by zero");
    // Each integer is a multiple of -1, and dividing the smallest LONG by -1 would overflow.
    if (divisor == -1)
        return value;
    // The division cuts toward zero, so with divisor 5 both 17 and -17 move inward, to 15 and -15.
    return value / divisor * divisor;
}

double DivisibleFloat(double value, double divisor) {
    TraceScope trace("miscprocs.DivisibleFloat");
    return std::trunc(value / divisor) * divisor;
}

// ---------------------------------------------------------------------------
// Times and dates

std::string SecToStr(int flags, double seconds) {
    TraceScope trace("miscprocs.SecToStr");
    // The duration is split from the largest unit down: 3725.5 leaves 1 hour, then 2 minutes, then
    // 5 seconds and 500 milliseconds.
    long long hours = static_cast<long long>(std::trunc(seconds / 3600.0));
    double rest = seconds - static_cast<double>(hours) * 3600.0;
    long long minutes = static_cast<long long>(std::trunc(rest / 60.0));
    rest -= static_cast<double>(minutes) * 60.0;
    long long whole = static_cast<long long>(std::trunc(rest));
    long long ms = static_cast<long long>(std::trunc((rest - std::trunc(rest)) * 1000.0));

    auto two = [](long long v) { return IntToStrEx(202, static_cast<DWORD>(v)); };
    std::string text;
    if (hours > 0 || (flags & 1)) {
        // Once a unit is shown, the smaller ones up to seconds must follow even when zero, or one
        // hour and five seconds would read like minutes. The blocks therefore have to run from
        // hours to seconds.
        flags |= 2 | 4;
        text += two(hours);
    }
    if (minutes > 0 || (flags & 2)) {
        flags |= 4;
        if (!text.empty())
            text += ':';
        text += two(minutes);
    }
    if (whole > 0 || (flags & 4)) {
        if (!text.empty())
            text += ':';
        text += two(whole);
    }
    // Flag 16 suppresses the milliseconds even when flag 8 asks for them. If no unit was written,
    // a "0" goes before the point; with no flags, zero seconds gives an empty text.
    if ((ms > 0 || (flags & 8)) && !(flags & 16)) {
        if (text.empty())
            text = "0";
        text += "." + IntToStrEx(203, static_cast<DWORD>(ms));
    }
    return text;
}

double StrToSec(const std::string& text, double defaultValue) {
    TraceScope trace("miscprocs.StrToSec");
    std::string s = TrimText(text);
    if (s.empty())
        return defaultValue;
    double ms = 0;
    size_t dot = s.find('.');
    if (dot != std::string::npos) {
        double fraction = 0;
        // The fraction is parsed with its point, so ".5" is read as 0.5 and becomes 500 ms.
        if (!ParseReal(TrimText(s.substr(dot)), fraction))
            return defaultValue;
        ms = std::nearbyint(fraction * 1000.0);
        s = s.substr(0, dot);
    }
    std::string secondsPart = s, minutesPart, hoursPart;
    bool haveMinutes = false, haveHours = false;
    // Splitting from the right makes the last piece the seconds, whatever else is given:
    // "1:02:03.5" is 3 + 120 + 3600 + 0.5 = 3723.5. Any third colon stays in the hours piece,
    // which then fails to parse.
    size_t last = s.rfind(':');
    if (last != std::string::npos) {
        secondsPart = s.substr(last + 1);
        std::string before = s.substr(0, last);
        size_t previous = before.rfind(':');
        haveMinutes = true;
        if (previous == std::string::npos) {
            minutesPart = before;
        } else {
            minutesPart = before.substr(previous + 1);
            hoursPart = before.substr(0, previous);
            haveHours = true;
        }
    }
    LONG seconds = 0, minutes = 0, hours = 0;
    // The seconds need at least one digit, so ".5" alone gives the default. The pieces have no
    // upper limit of 59: "90:00" is 5400.
    if (!ParseInt(secondsPart, seconds))
        return defaultValue;
    if (haveMinutes && !ParseInt(minutesPart, minutes))
        return defaultValue;
    if (haveHours && !ParseInt(hoursPart, hours))
        return defaultValue;
    return ms * 0.001 + seconds + minutes * 60.0 + hours * 3600.0;
}

// Gives year, month and day in that order, separated by hyphens, and an empty string for a date
// DecodeDate refuses.
std::string DateToAnsiStr(double date) {
    TraceScope trace("miscprocs.DateToAnsiStr");
    int year, month, day;
    if (!DecodeDate(date, year, month, day))
        return std::string();
    return IntToStrEx(4, static_cast<DWORD>(year)) + "-" + IntToStrEx(202, static_cast<DWORD>(month)) + "-" +
           IntToStrEx(202, static_cast<DWORD>(day));
}

// ---------------------------------------------------------------------------
// The command line

std::string CmdLine_Get() {
    TraceScope trace("miscprocs.CmdLine_Get");
    // Splitting and joining again brings the switches into the one quoted form that
    // CmdLine_ParamGetStr can find.
    return CmdLine_Join(kn::SplitCommandLine(GetCommandLine()));
}

std::string CmdLine_Join(const std::vector<std::string>& args) {
    TraceScope trace("miscprocs.CmdLine_Join");
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (i > 0)
            line += ' ';
        size_t colon = 0;
        // The program name at index 0 is left out, since a path can also begin with a slash.
        // /Out:a b becomes /Out:"a b", with the quotes around the value only. Arguments that
        // already hold a quote are copied unchanged.
        if (i > 0 && IsBareSwitch(arg, colon))
            line += arg.substr(0, colon + 1) + "\"" + arg.substr(colon + 1) + "\"";
        else if (arg.find_first_of(" \t") != std::string::npos && arg.find('"') == std::string::npos)
            line += "\"" + arg + "\"";
        else
            line += arg;
    }
    return line;
}

// Asks for no colon or value, so a plain switch without one is found as well.
bool CmdLine_ParamExists(const std::string& commandLine, const std::string& name) {
    TraceScope trace("miscprocs.CmdLine_ParamExists");
    return Upper(commandLine).find("/" + Upper(name)) != std::string::npos;
}

// Finds only the form /name:"value", in any letter case, and returns the value in its original
// case. The result is empty for a missing switch as well as for an empty value;
// CmdLine_ParamExists can tell the two apart.
std::string CmdLine_ParamGetStr(std::string& commandLine, const std::string& name, bool remove) {
    TraceScope trace("miscprocs.CmdLine_ParamGetStr");
    std::string key = "/" + Upper(name) + ":\"";
    size_t start = Upper(commandLine).find(key);
    if (start == std::string::npos)
        return std::string();
    size_t valueStart = start + key.size();
    size_t close = commandLine.find('"', valueStart);
    if (close == std::string::npos)
        return std::string();
    std::string value = commandLine.substr(valueStart, close - valueStart);
    // Erases from the slash through the closing quote; the blanks around the switch stay.
    if (remove)
        commandLine.erase(start, close + 1 - start);
    return value;
}

// ---------------------------------------------------------------------------
// Fitting pictures into boxes

void CalcBoxResize(LONG width, LONG height, LONG boxWidth, LONG boxHeight, bool force, LONG& offsetX,
                   LONG& offsetY, LONG& newWidth, LONG& newHeight) {
    TraceEnter("miscprocs.CalcBoxResize");
    FitBox(false, width, height, boxWidth, boxHeight, force, offsetX, offsetY, newWidth, newHeight, __LINE__);
    TraceLeave();
}

void CalcCropResize(LONG width, LONG height, LONG boxWidth, LONG boxHeight, bool force, LONG& offsetX,
                    LONG& offsetY, LONG& newWidth, LONG& newHeight) {
    TraceEnter("miscprocs.CalcCropResize");
    FitBox(true, width, height, boxWidth, boxHeight, force, offsetX, offsetY, newWidth, newHeight, __LINE__);
    TraceLeave();
}

// Fills a run of pixels counted through the picture row by row, as if the rows followed each other
// without gaps. A depth not listed leaves bytes at 0, and then nothing is written.
void FillColor(Qimg& image, LONG first, LONG count, COLORREF colour) {
    TraceEnter("miscprocs.FillColor");
    LONG bytes = 0;
    switch (image.BitsPerPixel) {
    case 8:
        bytes = 1;
        break;
    case 15:
    case 16:
        bytes = 2;
        break;
    case 24:
        bytes = 3;
        break;
    case 32:
        bytes = 4;
        break;
    }
    // The run as pixel indices [start, end), kept inside the pixels the
    // record has room for.
    LONGLONG pixels = 0;
    if (bytes > 0 && image.Pixels && image.Width > 0 && image.Height > 0 && image.Size > 0)
        pixels = std::min<LONGLONG>(static_cast<LONGLONG>(image.Width) * image.Height, image.Size / bytes);
    // The run is cut at both ends: first -5 with count 20 fills pixels 0 to 14. The wider type
    // keeps first + count from overflowing, and using start as the lower bound keeps the range
    // given to clamp valid.
    LONGLONG start = std::clamp<LONGLONG>(first, 0, pixels);
    LONGLONG end =
        std::clamp<LONGLONG>(static_cast<LONGLONG>(first) + std::max<LONG>(count, 0), start, pixels);
    BYTE value[4] = {static_cast<BYTE>(colour & 0xFF), static_cast<BYTE>((colour >> 8) & 0xFF),
                     static_cast<BYTE>((colour >> 16) & 0xFF), static_cast<BYTE>((colour >> 24) & 0xFF)};
    // A COLORREF has red in its lowest byte, while 24-bit pixels are stored with blue first. At
    // the other depths the low bytes of colour are written as they are.
    if (bytes == 3)
        std::swap(value[0], value[2]); // blue, green, red
    for (BYTE* p = image.Pixels + start * bytes; start < end; ++start, p += bytes)
        std::memcpy(p, value, static_cast<size_t>(bytes));
    TraceLeave();
}

} // namespace framemill
