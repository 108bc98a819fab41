// Test support: answers the message boxes of this process from another thread,
// the way a user would: find the box, read its text, press a button.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// UTF-8 source text in the ANSI code page of the process (932 in the tests).
std::string Ansi(const char* utf8);

// The text of a message box (its static control 0xFFFF).
std::string MessageBoxText(HWND box);

// Visible message boxes of this process showing exactly that text.
int CountMessageBoxes(const std::string& text);

class CMessageBoxWatcher {
public:
    // Called on the watcher thread once per new box with its window and text;
    // returns the id of the button to press (IDOK, IDYES, IDNO ...).
    using Answer = std::function<int(HWND box, const std::string& text)>;

    explicit CMessageBoxWatcher(Answer answer);
    ~CMessageBoxWatcher();

    CMessageBoxWatcher(const CMessageBoxWatcher&) = delete;
    CMessageBoxWatcher& operator=(const CMessageBoxWatcher&) = delete;

    // Texts of the boxes seen so far, in the order they appeared.
    std::vector<std::string> Seen();

    // Answers by text: the first rule whose text equals the box's text wins;
    // a box that no rule names is closed with IDOK and still recorded.
    struct Rule {
        std::string text;
        int button;
    };
    static Answer ByText(std::vector<Rule> rules);

private:
    void Run();

    Answer answer;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<std::string> seen;
    std::vector<HWND> handled;
    std::thread thread;
};
