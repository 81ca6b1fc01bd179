// The finished glyphs of the browse button, one character per pixel, row 0 at
// the top: K black, W white, Y yellow, O olive, G grey, S silver, C cyan,
// B blue, N navy; a dash keeps the button-face colour.
#pragma once

// One pixel row of a glyph in both looks. GlyphPicture reads 16 rows and at most 16 characters of
// each, so a map has to fill all 16 rows: one left out of the initialiser would hold null
// pointers.
struct GLYPH_MAP_ROW {
    const char* pszEnabled;
    const char* pszDisabled;
};

// The enabled column uses K, W, Y, O and dashes. Disabled, K and O both become G, Y becomes S and
// W stays, so the front of the folder merges with its outline: KOOOOOOOOOK in row 9 turns into
// eleven G.
constexpr GLYPH_MAP_ROW kOpenFolderMap[16] = {
    //  enabled             disabled
    { "----------------", "----------------" },  // 0
    { "----------KKK---", "----------GGG---" },  // 1
    { "---------K---K-K", "---------G---G-G" },  // 2
    { "--------------KK", "--------------GG" },  // 3
    { "--KKK--------KKK", "--GGG--------GGG" },  // 4
    { "-KWYWKKKKKKK----", "-GWSWGGGGGGG----" },  // 5
    { "-KYWYWYWYWYK----", "-GSWSWSWSWSG----" },  // 6
    { "-KWYWYWYWYWK----", "-GWSWSWSWSWG----" },  // 7
    { "-KYWYWKKKKKKKKKK", "-GSWSWGGGGGGGGGG" },  // 8
    { "-KWYWKOOOOOOOOOK", "-GWSWGGGGGGGGGGG" },  // 9
    { "-KYWKOOOOOOOOOK-", "-GSWGGGGGGGGGGG-" },  // 10
    { "-KWKOOOOOOOOOK--", "-GWGGGGGGGGGGG--" },  // 11
    { "-KKOOOOOOOOOK---", "-GGGGGGGGGGGG---" },  // 12
    { "-KKKKKKKKKKK----", "-GGGGGGGGGGG----" },  // 13
    { "----------------", "----------------" },  // 14
    { "----------------", "----------------" },  // 15
};

// Disabled, Y becomes S and K becomes G, while G, W and S stay. The yellow and silver chequer thus
// turns plain silver: SYSYS in row 3 becomes SSSSS.
constexpr GLYPH_MAP_ROW kFolderMap[16] = {
    //  enabled             disabled
    { "----------------", "----------------" },  // 0
    { "---GGGGG--------", "---GGGGG--------" },  // 1
    { "--GWWWWWG-------", "--GWWWWWG-------" },  // 2
    { "-GWSYSYSWGGGGGG-", "-GWSSSSSWGGGGGG-" },  // 3
    { "-GWYSYSYSWWWWWGK", "-GWSSSSSSWWWWWGG" },  // 4
    { "-GWSYSYSYSYSYSGK", "-GWSSSSSSSSSSSGG" },  // 5
    { "GGGGGGGGGGGGGYGK", "GGGGGGGGGGGGGSGG" },  // 6
    { "GWWWWWWWWWWGKSGK", "GWWWWWWWWWWGGSGG" },  // 7
    { "GWSYSYSYSYSYKGGK", "GWSSSSSSSSSSGGGG" },  // 8
    { "-GWSYSYSYSYSGKGK", "-GWSSSSSSSSSGGGG" },  // 9
    { "-GWYSYSYSYSYSKGK", "-GWSSSSSSSSSSGGG" },  // 10
    { "--GWYSYSYSYSYGKK", "--GWSSSSSSSSSGGG" },  // 11
    { "--GGGGGGGGGGGGKK", "--GGGGGGGGGGGGGG" },  // 12
    { "---KKKKKKKKKKKKK", "---GGGGGGGGGGGGG" },  // 13
    { "----------------", "----------------" },  // 14
    { "----------------", "----------------" },  // 15
};

// Here O becomes S when disabled, not G as in kOpenFolderMap, so no single letter table could
// derive the disabled column for all the maps. C becomes W, and B and N become G: NCBBK in row 13
// turns into GWGGG.
constexpr GLYPH_MAP_ROW kFolderSearchMap[16] = {
    //  enabled             disabled
    { "--GGGGG---------", "--GGGGG---------" },  // 0
    { "-GSYSYSG--------", "-GSSSSSG--------" },  // 1
    { "GSYSYSYSGGGGGG--", "GSSSSSSSGGGGGG--" },  // 2
    { "GWWWWWWWWWWWWOK-", "GWWWWWWWWWWWWSG-" },  // 3
    { "GWY-GGKGYSY-YOK-", "GWS-GGGGSSS-SSG-" },  // 4
    { "GW-GWCWKGYSYSOK-", "GW-GWWWGGSSSSSG-" },  // 5
    { "GWGWCWC-KGYSYOK-", "GWGWWWW-GGSSSSG-" },  // 6
    { "GWGCWC-CSO-YSOK-", "GWGWWW-WSS-SSSG-" },  // 7
    { "GWGWC-CSKOYSYOK-", "GWGWW-WSGSSSSSG-" },  // 8
    { "GW-G-CSKSOOYSOK-", "GW-G-WSGSSSSSSG-" },  // 9
    { "GWYSGSKS-BBOYOK-", "GWSSGSGS-GGSSSG-" },  // 10
    { "G-OOOOOONCBBOOK-", "G-SSSSSSGWGGSSG-" },  // 11
    { "-KKKKKKKKNCBBK--", "-GGGGGGGGGWGGG--" },  // 12
    { "----------NCBBK-", "----------GWGGG-" },  // 13
    { "-----------NCBK-", "-----------GWGG-" },  // 14
    { "------------KK--", "------------GG--" },  // 15
};
