// Raised where a needed directory cannot be determined; the code is always 1.
#pragma once

class CFileSpecException {
public:
    explicit CFileSpecException(int c = 1) : code(c) {}
    int code;
};
