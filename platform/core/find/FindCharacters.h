#pragma once

/**
 * What a search knows of the code page's characters: the case of every
 * letter (Latin and Cyrillic, Ё/ё and the other Cyrillic letters of
 * Windows-1251 included) and which bytes make up words: letters and
 * digits of the code page and "_", as in regular expressions.
 */
namespace FindCharacters {

/** The byte's lower-case letter; the byte itself when it has no case. */
unsigned char Fold(unsigned char byte);

/** The byte's upper-case letter; the byte itself when it has no case. */
unsigned char Upper(unsigned char byte);

/** The whole table of Fold(), for loops over many bytes. */
const unsigned char *FoldTable();

/** A letter, a digit or "_". */
bool IsWord(unsigned char byte);

} // namespace FindCharacters
