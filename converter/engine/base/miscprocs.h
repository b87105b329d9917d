#pragma once
// Plain procedures on texts, numbers, times, file names and the command line
// that the whole converter uses, and two size-fitting calculations.
// Positions in texts count from 1. Conversions of text to numbers take a
// default instead of failing.

#include <string>
#include <vector>

#include "platform/base/Color.h"
#include "platform/base/Types.h"

namespace framemill {

struct Qimg;

// Paths and files. Paths are native: the separator is "/".
std::string AddBS(const std::string& path);
std::string RemoveBS(const std::string& path);
std::string GetAppDir();
std::string ForceFileExt(const std::string& fileName, const std::string& extension);
// The text file's lines joined by CR LF. A file that cannot be opened or read
// gives the text read so far and leaves the error recorded, not raised.
std::string FileToStr(const std::string& fileName);
// Writes the text and CR LF to a new file, or appends them; failures are
// recorded, not raised.
void StrToFile(const std::string& fileName, const std::string& text, bool append);

// Texts.
std::string InsertSep(const std::string& text, const std::string& separator, int groupSize);
std::string RandomStr(int length);
std::string PluralStr(LONG count, const std::string& one, const std::string& others);
std::string CutWithElipsis(const std::string& text, int maximum);
std::string RepChar(char c, int count);
bool FindNextMarker(const std::string& text, const std::string& marker, int& position);
bool GetNextBlock(const std::string& text, const std::string& delimiter, std::string& block, int& position);
bool GetNextLine(const std::string& text, std::string& line, int& position);
std::string IIfStr(bool flag, const std::string& first, const std::string& second);
LONG IIfInt(bool flag, LONG first, LONG second);
double IIfFloat(bool flag, double first, double second);

// Numbers.
double RoundEx(int decimals, double value);
double StrToFloatDef(const std::string& text, double defaultValue);
// A decimal integer with an optional sign, in 32 bits; anything else gives
// the default.
LONG StrToIntDef(const std::string& text, LONG defaultValue);
std::string TrimFloatToStr(int width, int decimals, double value);
LONG HexToInt(const std::string& text, LONG defaultValue);
LONG WrapAround(LONG value, LONG minimum, LONG maximum);
// (value div divisor) * divisor; a divisor of 0 raises std::domain_error.
LONG DivisibleInt(LONG value, LONG divisor);
double DivisibleFloat(double value, double divisor);

// Times and dates. Flags of SecToStr: 1 hours, 2 minutes, 4 seconds,
// 8 milliseconds, 16 never milliseconds.
std::string SecToStr(int flags, double seconds);
double StrToSec(const std::string& text, double defaultValue);
// A date (days since 1899-12-30) as "yyyy-mm-dd", the year right-aligned
// in 4 characters.
std::string DateToAnsiStr(double date);

// The command line: the program path and the arguments of this process as
// the platform hands them over (see CmdLine_Join).
std::string CmdLine_Get();
// Joins arguments by blanks into a command line in the form the switch
// readers below expect: a switch "/Name:value" whose value is not quoted
// gets its value quoted (a shell has removed the quotes that grouped it),
// and any other argument with a blank and no quote is quoted as a whole.
std::string CmdLine_Join(const std::vector<std::string>& arguments);
bool CmdLine_ParamExists(const std::string& commandLine, const std::string& name);
// The value of the switch "/name:"value"" (the name without regard to
// case); with remove set the switch is cut from the command line, so that
// repeated calls give the switches of that name one after another.
std::string CmdLine_ParamGetStr(std::string& commandLine, const std::string& name, bool remove);

// Fits a picture into a box keeping its proportions (CalcBoxResize) or fills
// the box, giving the amount to cut off each side (CalcCropResize).
void CalcBoxResize(LONG width, LONG height, LONG boxWidth, LONG boxHeight, bool force, LONG& offsetX,
                   LONG& offsetY, LONG& newWidth, LONG& newHeight);
void CalcCropResize(LONG width, LONG height, LONG boxWidth, LONG boxHeight, bool force, LONG& offsetX,
                    LONG& offsetY, LONG& newWidth, LONG& newHeight);

// Writes one colour (red in the low byte, then green, then blue) into count
// pixels of the image in storage order, starting at pixel index first; the
// run is clipped to the image's pixels. 8-bit images get the colour's low
// byte, 15- and 16-bit images its low 16 bits as the pixel value, 24-bit
// images its blue, green and red bytes, 32-bit images the whole value as the
// pixel. Images of other depths are left as they are.
void FillColor(Qimg& image, LONG first, LONG count, COLORREF colour);

} // namespace framemill
