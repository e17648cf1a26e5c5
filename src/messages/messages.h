#pragma once
// Every message with which tolvar refuses something or ends on a failure, word for word as its
// users know them (misspellings included), and the same for tolvar-sheet. The programs print
// these; DIAGNOSTICS in the manual pages explains each, and a test holds both the pages and the
// programs' output against this one list. A %s or %d stands for what the message names. The GIF
// parser's report lines are a report, not a refusal, and stay with the parser.
//
// Nothing here depends on the rest of the program, so that the readers, the grabber, the host
// and the companions may all print from it.
namespace msg {

// The picture: its name, its reader, its size.
inline constexpr char kUnknownType[] = "\nNot a valid file type...\n\n";
inline constexpr char kKnownTypes[] = "GIF, PCX, LBM, BBM and PIX formats are currently supported\n\n";
inline constexpr char kGifNotProcessed[] = "Could not process GIF file...\n";
inline constexpr char kIffNotLoaded[] = "\n\nUnable to load %s ...\n";
inline constexpr char kPictureNotLoaded[] = "\nPicture could not be loaded...\n";
inline constexpr char kTooBig[] = "\nSorry, file is too big for Mode-X...\n\n";
inline constexpr char kPixNotFound[] = "Picture not found!!!";
inline constexpr char kPixInvalid[] = "\nInvalid file...\n";
inline constexpr char kPcxNotFound[] = "\nCan't find %s ...\n";
inline constexpr char kPcxInvalid[] = "\nNot a valid PCX file \n\n";
inline constexpr char kPcxNoMemory[] = "\nNot enought memory...\n";
inline constexpr char kIffInvalidForm[] = "Error: Invalid form!\n";
inline constexpr char kIffNotPbm[] = "Error: Not form PBM!\n";
inline constexpr char kIffTooWide[] = "Error: Picture too wide!\n";
inline constexpr char kIffNoMemory[] = "Error: Not enought memory!\n";
inline constexpr char kIffNoHeader[] = "Error: No bitmap header!\n";
inline constexpr char kIffBadFile[] = "Error: Bad  Picture File!\n";
inline constexpr char kIffNoPicture[] = "Error: No picture in file!\n";
inline constexpr char kPngNotFound[] = "\nCan't find %s ...\n";
inline constexpr char kPngInvalid[] = "\nNot a valid PNG file: %s\n\n";
inline constexpr char kPngNotIndexed[] =
    "\n%s holds colours, not palette indices: make it a PNG of 256 colours,\n"
    "for example with 'convert IN.png -colors 256 PNG8:OUT.png' or 'pngquant 256 IN.png'\n\n";

// The font, memory and the sprite files.
inline constexpr char kFontNotFound[] = "\nFIXED6X8.FNT not fount!\n\nSorry, can't work without it...\n";
inline constexpr char kFontDamaged[] = "\nFIXED6X8.FNT is damaged!\n\nSorry, can't work without it...\n";
inline constexpr char kNoMemory[] = "Not enought memory to proceed...\n";
inline constexpr char kSpriteNotWritten[] = "Can't write PBM file!!!";
inline constexpr char kNotASprite[] = "%s is not a sprite file of this program";

// The host: the window, the environment.
inline constexpr char kNoWindow[] = "tolvar: cannot open a window: %s\n";
inline constexpr char kLostDisplay[] = "tolvar: lost the display\n";
inline constexpr char kScriptRefused[] = "tolvar: TOLVAR_SCRIPT %s: %s\n";
inline constexpr char kNotAWholeNumber[] = "tolvar: %s is not a whole number from %d to %d; %s\n";
inline constexpr char kScaleTooLarge[] = "tolvar: TOLVAR_SCALE=%d does not fit the desktop (%dx%d); scale %d instead\n";
inline constexpr char kUnknownRenderer[] =
    "tolvar: TOLVAR_RENDERER is \"software\" or \"accelerated\", not \"%s\": chosen as usual\n";

// tolvar-sheet.
inline constexpr char kSheetUsage[] = "tolvar-sheet: %s\nTry 'tolvar-sheet --help'.\n";
inline constexpr char kSheetPictureUnread[] = "tolvar-sheet: %s: the picture can't be read\n";
inline constexpr char kSheetSkipped[] = "tolvar-sheet: %s: %s; skipped\n";
inline constexpr char kSheetNoRun[] = "tolvar-sheet: no sprite found: there is no PBM001.PBM here\n";
inline constexpr char kSheetNoSpriteGiven[] = "tolvar-sheet: no sprite found among the files given\n";
inline constexpr char kSheetTooLarge[] =
    "tolvar-sheet: %s: a sheet of %ldx%ld pixels is too large; use fewer sprites, fewer columns or a smaller scale\n";
inline constexpr char kSheetWouldReplace[] = "tolvar-sheet: %s: that is %s; nothing written\n";
inline constexpr char kSheetNotWritten[] = "tolvar-sheet: %s: can't be written: %s\n";
inline constexpr char kSheetOwnWouldReplace[] = "tolvar-sheet: %s: would replace %s; not written\n";
inline constexpr char kSheetListingNotWritten[] = "tolvar-sheet: write error: %s\n";
inline constexpr char kSheetManifestUnread[] = "tolvar-sheet: %s: %s; nothing written\n";
inline constexpr char kSheetNoSpriteOfManifest[] = "tolvar-sheet: %s: none of the sprite files it names can be read\n";

// The list the manual pages are held against: each message, and the page that explains it.
struct Diagnostic {
    const char* text;
    const char* page;  // "tolvar" or "tolvar-sheet"
};
inline constexpr Diagnostic kDiagnostics[] = {
    {kUnknownType, "tolvar"},
    {kKnownTypes, "tolvar"},
    {kGifNotProcessed, "tolvar"},
    {kIffNotLoaded, "tolvar"},
    {kPictureNotLoaded, "tolvar"},
    {kTooBig, "tolvar"},
    {kPixNotFound, "tolvar"},
    {kPixInvalid, "tolvar"},
    {kPcxNotFound, "tolvar"},
    {kPcxInvalid, "tolvar"},
    {kPcxNoMemory, "tolvar"},
    {kIffInvalidForm, "tolvar"},
    {kIffNotPbm, "tolvar"},
    {kIffTooWide, "tolvar"},
    {kIffNoMemory, "tolvar"},
    {kIffNoHeader, "tolvar"},
    {kIffBadFile, "tolvar"},
    {kIffNoPicture, "tolvar"},
    {kPngNotFound, "tolvar"},
    {kPngInvalid, "tolvar"},
    {kPngNotIndexed, "tolvar"},
    {kFontNotFound, "tolvar"},
    {kFontDamaged, "tolvar"},
    {kNoMemory, "tolvar"},
    {kSpriteNotWritten, "tolvar"},
    {kNotASprite, "tolvar"},
    {kNoWindow, "tolvar"},
    {kLostDisplay, "tolvar"},
    {kScriptRefused, "tolvar"},
    {kNotAWholeNumber, "tolvar"},
    {kScaleTooLarge, "tolvar"},
    {kUnknownRenderer, "tolvar"},
    {kSheetUsage, "tolvar-sheet"},
    {kSheetPictureUnread, "tolvar-sheet"},
    {kSheetSkipped, "tolvar-sheet"},
    {kSheetNoRun, "tolvar-sheet"},
    {kSheetNoSpriteGiven, "tolvar-sheet"},
    {kSheetTooLarge, "tolvar-sheet"},
    {kSheetWouldReplace, "tolvar-sheet"},
    {kSheetNotWritten, "tolvar-sheet"},
    {kSheetOwnWouldReplace, "tolvar-sheet"},
    {kSheetListingNotWritten, "tolvar-sheet"},
    {kSheetManifestUnread, "tolvar-sheet"},
    {kSheetNoSpriteOfManifest, "tolvar-sheet"},
};

}  // namespace msg
