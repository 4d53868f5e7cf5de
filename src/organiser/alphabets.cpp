// The three numbering alphabets that turn group, division and connection
// indexes into one-character codes.
#include "organiser/organiser.hpp"

namespace tarvel::organiser {

namespace {

std::string_view characters(Alphabet alphabet)
{
    switch (alphabet) {
    case Alphabet::DigitsFirst: return "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    case Alphabet::LowerFirst: return "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
    case Alphabet::UpperFirst: break;
    }
    return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";
}

} // namespace

std::string codeOfIndex(Alphabet alphabet, int index)
{
    std::string_view chars = characters(alphabet);
    // An index the alphabet has no character for is written as no code.
    if (index < 0 || index >= static_cast<int>(chars.size()))
        return {};
    return std::string(1, chars[static_cast<std::size_t>(index)]);
}

int indexOfCode(Alphabet alphabet, std::string_view code)
{
    if (code.empty())
        return -1;
    std::size_t pos = characters(alphabet).find(code.front());
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

} // namespace tarvel::organiser
