// A throwaway folder in the prefix's temp directory with the files a test
// writes into it; everything is deleted when the object goes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder()
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        static int counter = 0;
        for (;;) {
            path_ = std::string(temp) + "unmtest" + std::to_string(GetCurrentProcessId()) + "_" +
                    std::to_string(++counter) + "\\";
            if (CreateDirectoryA(path_.c_str(), nullptr))
                break;
        }
        dirs_.push_back(path_);
    }
    ~TempFolder()
    {
        for (auto it = files_.rbegin(); it != files_.rend(); ++it)
            DeleteFileA(it->c_str());
        for (auto it = dirs_.rbegin(); it != dirs_.rend(); ++it)
            RemoveDirectoryA(it->c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's full path, ending in a backslash.
    const std::string& Path() const { return path_; }

    // Creates a sub folder (relative, backslash-separated) and returns its
    // full path with a trailing backslash.
    std::string Dir(const std::string& relative)
    {
        std::string full = path_ + relative;
        if (full.back() != '\\')
            full += '\\';
        CreateDirectoryA(full.c_str(), nullptr);
        dirs_.push_back(full);
        return full;
    }

    // Writes bytes exactly as given and returns the file's full path.
    std::string Write(const std::string& relative, const std::string& bytes)
    {
        const std::string full = path_ + relative;
        HANDLE file = CreateFileA(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            CloseHandle(file);
        }
        files_.push_back(full);
        return full;
    }

    // A path in the folder that the destructor deletes, without creating it.
    std::string Track(const std::string& relative)
    {
        files_.push_back(path_ + relative);
        return files_.back();
    }

    static std::string Read(const std::string& full)
    {
        std::string bytes;
        HANDLE file = CreateFileA(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return bytes;
        char chunk[4096];
        DWORD read = 0;
        while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0)
            bytes.append(chunk, read);
        CloseHandle(file);
        return bytes;
    }

private:
    std::string path_;
    std::vector<std::string> files_;
    std::vector<std::string> dirs_;
};
