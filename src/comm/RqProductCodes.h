#pragma once
// The product codes and hardware texts by which the application tells radio props apart: the
// line letter a code begins with, and the model codes of the families that have firmware of their
// own. One table for every test of a product code (prop models, firmware families, update list).
#include <array>
#include <string>
#include <string_view>

namespace ks {

// First letters of the first-generation line.
constexpr std::string_view rq1LineLetters = "KDW";
// The second-generation radio-prop line.
constexpr char radioPropLineLetter = 'R';
// The pixel-prop (Zpoi) line.
constexpr char zpoiLineLetter = 'Z';

constexpr std::string_view cubeModelCode = "K206";
constexpr std::string_view nrf52ModelCode = "W502";
constexpr std::string_view nrf52HardwareText = "RQ1-2.0.0";
// The stage light carries a second (STM) chip.
constexpr std::string_view stageLightModelCode = "K407";
constexpr std::string_view stageLightHardwareText = "GVKD-2.0.0";
constexpr std::array<std::string_view, 4> zpoi4ModelCodes = {"Z210", "Z220", "Z230", "Z240"};
constexpr std::array<std::string_view, 5> zpoi5ModelCodes = {"Z310", "Z320", "Z330", "Z340", "Z331"};
// Models of the second-generation line whose configuration is open without the password.
constexpr std::array<std::string_view, 3> openConfigModelCodes = {"R110", "R120", "R130"};

// Not empty and its first letter is one of rq1LineLetters.
bool isRq1ProductCode(const std::string& code);
bool isRq2ProductCode(const std::string& code);
// Begins with the pixel-prop line letter.
bool isZpoiLineCode(const std::string& code);
bool isZpoiRqProductCode(const std::string& code);
bool isZpoi5RqProductCode(const std::string& code);
// The code begins with one of openConfigModelCodes.
bool isOpenConfigProductCode(const std::string& code);
bool isStageLight(const std::string& code, const std::string& hardwareText);
// The firmware update kind (comm/FirmwareKinds.h) of a radio prop by its product code and
// hardware text; -1 when they name no family with firmware of its own.
int getSlaveFwSelection(const std::string& code, const std::string& hardwareText);

} // namespace ks
