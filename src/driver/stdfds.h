// Standard input, output and error as descriptors 0-2 before the program opens any file.
#pragma once

// Opens /dev/null onto each of descriptors 0-2 that is closed, so that no file the program opens
// later becomes one of them: an error message would otherwise be written into klavo.who.
void openStandardDescriptors();
