// Sign-in: the name from the command line or the prompt, GUEST and ALLLIST, the lookup line and
// "OK? (Y/N)".
#pragma once

#include <string>

struct Registry;
struct Screen;

// Leaves the registry's run values set, and *playerLine (27 characters); false when the
// registry or the list could not be read or written.
bool signIn(Screen& screen, Registry& registry, const std::string& commandName,
            std::string* playerLine, std::string* err);
// Asks "OK? (Y/N)"; true for Y or y.
bool askOk(Screen& screen);
// The 8-byte registry name of a name text: upper case, cut or blank padded.
std::string registryName(const std::string& nameText);
