// Sign-in: the name from the command line or the prompt, GUEST and ALLLIST, the lookup line and
// "OK? (Y/N)".
#pragma once

#include <string>

struct Registry;
struct Screen;

// Leaves the registry's run values set; returns playerLine (27 characters).
std::string signIn(Screen& screen, Registry& registry, const std::string& commandName);
// Asks "OK? (Y/N)"; true for Y or y.
bool askOk(Screen& screen);
// The 8-byte registry name of a name text: upper case, cut or blank padded.
std::string registryName(const std::string& nameText);
