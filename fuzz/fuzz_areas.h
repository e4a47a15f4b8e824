#pragma once

// Every area's typed answer decoders run on one input; with `show`, the functions
// that turn the decoded answers into what pages show run on the results as well.

struct FuzzInput;

void decodeAreas(const FuzzInput &input, bool show);
