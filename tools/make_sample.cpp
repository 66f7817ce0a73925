// Writes the sample DOOM I PWAD that the README converts: two levels of episode 1 whose walls
// use DOOM I-only textures, their music, a demo and a sky patch of its own.
#include "../tests/support/wad_builder.h"

#include <fstream>
#include <iostream>

int main(int argc, char* argv[])
{
    using namespace lvlshift::testing;
    if (argc != 2)
    {
        std::cerr << "usage: make_sample OUTPUT.WAD\n";
        return 2;
    }
    std::string e1m1 = sideDef("-", "-", "STARTAN1") + sideDef("COMPUTE2", "STARTAN1", "-") +
                       sideDef("-", "-", "DOOR3") + sideDef("LITE4", "STEP6", "-") +
                       sideDef("-", "-", "STARTAN3");
    std::string e1m2 = sideDef("-", "-", "SKINTEK1") + sideDef("BRNBIGC", "-", "-") +
                       sideDef("-", "-", "TEKWALL5") + sideDef("SP_ROCK2", "-", "BROWN96");
    std::string demo = std::string("\x6D\x02\x01\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00", 13) +
                       std::string("\x80", 1);
    const auto wad = WadBuilder()
                         .level("E1M1", e1m1)
                         .level("E1M2", e1m2)
                         .lump("D_E1M1", "MUS\x1A")
                         .lump("D_E1M2", "MUS\x1A")
                         .lump("DEMO1", demo)
                         .lump("P_START")
                         .lump("SKY1", "patch")
                         .lump("P_END")
                         .bytes();
    std::ofstream out(argv[1], std::ios::binary);
    out << wad;
    return out ? 0 : 1;
}
