// The co-installer entry point.
#include "coinstaller/Exports.h"

#include "coinstaller/SetupLaunch.h"

DWORD CALLBACK CoInstallerEntry(DI_FUNCTION function, HDEVINFO set, PSP_DEVINFO_DATA element,
                                PCOINSTALLER_CONTEXT_DATA context)
{
    switch (function) {
    case DIF_INSTALLDEVICE:
        // The setup program needs the installed driver: ask to be called
        // again after the class installer.
        if (!context->PostProcessing)
            return ERROR_DI_POSTPROCESSING_REQUIRED;
        if (context->InstallResult != NO_ERROR)
            return context->InstallResult;
        return RunSetupFromInf(set, element);
    case DIF_NEWDEVICEWIZARD_FINISHINSTALL:
        if (context->InstallResult != NO_ERROR)
            return context->InstallResult;
        return RunSetupFromDriverPath(set, element);
    default:
        return NO_ERROR;
    }
}
