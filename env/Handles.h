// Small owning types for the handles the program acquires: each closes its
// handle in its destructor and cannot be copied, so an early return inside a
// step cannot leak one.
#pragma once

#include <windows.h>
#include <winspool.h>

template <typename Traits>
class COwnedHandle {
public:
    using Type = typename Traits::Type;

    COwnedHandle() = default;
    explicit COwnedHandle(Type h) : handle(h) {}
    ~COwnedHandle() { Close(); }
    COwnedHandle(const COwnedHandle&) = delete;
    COwnedHandle& operator=(const COwnedHandle&) = delete;

    Type Get() const { return handle; }
    bool IsOpen() const { return handle != Traits::Invalid(); }
    // The address to receive a new handle; an open one is closed first.
    Type* Out()
    {
        Close();
        return &handle;
    }
    void Close()
    {
        if (IsOpen())
            Traits::Release(handle);
        handle = Traits::Invalid();
    }

private:
    Type handle = Traits::Invalid();
};

struct CKernelHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return nullptr; }
    static void Release(Type h) { CloseHandle(h); }
};

struct CFileHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static void Release(Type h) { CloseHandle(h); }
};

struct CFindHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static void Release(Type h) { FindClose(h); }
};

struct CRegKeyTraits {
    using Type = HKEY;
    static Type Invalid() { return nullptr; }
    static void Release(Type h) { RegCloseKey(h); }
};

struct CPrinterHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return nullptr; }
    static void Release(Type h) { ClosePrinter(h); }
};

struct CServiceHandleTraits {
    using Type = SC_HANDLE;
    static Type Invalid() { return nullptr; }
    static void Release(Type h) { CloseServiceHandle(h); }
};

struct CLibraryTraits {
    using Type = HMODULE;
    static Type Invalid() { return nullptr; }
    static void Release(Type h) { FreeLibrary(h); }
};

// Process, thread, token and mutex handles (null when absent).
using CKernelHandle = COwnedHandle<CKernelHandleTraits>;
// CreateFileA results (INVALID_HANDLE_VALUE when absent).
using CFileHandle = COwnedHandle<CFileHandleTraits>;
using CFindHandle = COwnedHandle<CFindHandleTraits>;
using CRegKey = COwnedHandle<CRegKeyTraits>;
using CPrinterHandle = COwnedHandle<CPrinterHandleTraits>;
using CServiceHandle = COwnedHandle<CServiceHandleTraits>;
using CLibrary = COwnedHandle<CLibraryTraits>;
