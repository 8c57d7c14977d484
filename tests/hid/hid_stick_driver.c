// A virtual HID game controller for the tests: a HID minidriver that Wine's winedevice.exe
// loads for a root-enumerated device. Built once as the force-feedback stick and once, with
// HID_THROTTLE, as a throttle without force feedback. It reads its input from a file that the
// test writes, and appends every report it is sent, and every change of its input, to a log
// with the time, in order.
#include "hid_minidriver.h"
#include "hid_stick_descriptor.h"

#ifdef HID_THROTTLE
#define INPUT_FILE HID_THROTTLE_INPUT_FILE
#define LOG_FILE HID_THROTTLE_LOG_FILE
#define PRODUCT_NAME L"Quelna virtual throttle"
#define PRODUCT_ID 0x5172
#else
#define INPUT_FILE HID_STICK_INPUT_FILE
#define LOG_FILE HID_STICK_LOG_FILE
#define PRODUCT_NAME L"Quelna virtual stick"
#define PRODUCT_ID 0x5171
#endif

// The input is read again every millisecond; a read of the HID class driver is answered at
// the first change, or after this long with the input as it is.
#define READ_WAIT_MS 100
#define MAX_REPORT 32

// Taken by whichever thread logs: the HID class driver's reading thread and the threads that
// bring the output reports. A plain flag rather than a kernel mutex, whose waits Wine's
// ntoskrnl serves through the server, so that a lost wake-up cannot stop the reading thread.
static volatile LONG logBusy;
static LONG logSequence;
static UCHAR lastReport[MAX_REPORT];
static ULONG lastReportLength;
static BOOLEAN blockUsed[HID_EFFECT_BLOCKS + 1];
static UCHAR loadedBlock;

static char* PutText(char* at, const char* text) {
    while (*text) {
        *at++ = *text++;
    }
    return at;
}

static char* PutNumber(char* at, ULONGLONG value) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    while (count) {
        *at++ = digits[--count];
    }
    return at;
}

static void AppendLog(const char* kind, const UCHAR* bytes, ULONG length) {
    static const char hex[] = "0123456789abcdef";
    char line[32 + 24 + 2 * 64];
    char* at = line;
    LARGE_INTEGER now;
    ImportedKeQuerySystemTime(&now);
    LARGE_INTEGER yield;
    yield.QuadPart = 0;
    while (InterlockedCompareExchange(&logBusy, 1, 0) != 0) {
        KeDelayExecutionThread(KernelMode, FALSE, &yield);
    }
    at = PutNumber(at, (ULONGLONG)++logSequence);
    *at++ = ' ';
    at = PutNumber(at, (ULONGLONG)now.QuadPart / 10);
    *at++ = ' ';
    at = PutText(at, kind);
    *at++ = ' ';
    for (ULONG i = 0; i < length && i < 64; ++i) {
        *at++ = hex[bytes[i] >> 4];
        *at++ = hex[bytes[i] & 15];
    }
    *at++ = '\n';

    UNICODE_STRING name;
    OBJECT_ATTRIBUTES attributes;
    IO_STATUS_BLOCK io;
    HANDLE file;
    RtlInitUnicodeString(&name, L"\\??\\" LOG_FILE);
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL,
                               NULL);
    if (NT_SUCCESS(ZwCreateFile(&file, FILE_APPEND_DATA | SYNCHRONIZE, &attributes, &io, NULL,
                                FILE_ATTRIBUTE_NORMAL,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                FILE_OPEN_IF, FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0))) {
        ZwWriteFile(file, NULL, NULL, NULL, &io, line, (ULONG)(at - line), NULL, NULL);
        ZwClose(file);
    }
    InterlockedExchange(&logBusy, 0);
}

// Reads `size` bytes from the start of the test's file at `path` (an NT path); false when the
// file is missing or shorter.
static BOOLEAN ReadTestFile(const WCHAR* path, void* into, ULONG size) {
    UNICODE_STRING name;
    OBJECT_ATTRIBUTES attributes;
    IO_STATUS_BLOCK io;
    HANDLE file;
    LARGE_INTEGER start;
    BOOLEAN read;
    RtlInitUnicodeString(&name, path);
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL,
                               NULL);
    if (!NT_SUCCESS(ZwCreateFile(&file, GENERIC_READ | SYNCHRONIZE, &attributes, &io, NULL,
                                 FILE_ATTRIBUTE_NORMAL,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                 FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0))) {
        return FALSE;
    }
    start.QuadPart = 0;
    read = NT_SUCCESS(ZwReadFile(file, NULL, NULL, NULL, &io, into, size, &start, NULL)) &&
           io.Information == size;
    ZwClose(file);
    return read;
}

// The descriptor the device shows: the stick's as its variant file says when first asked, so
// that a device brought back after a new variant was written is the new stick.
static const UCHAR* descriptorBytes;
static ULONG descriptorLength;

#ifdef HID_THROTTLE
static void ChooseDescriptor(void) {
    descriptorBytes = hid_throttle_descriptor;
    descriptorLength = sizeof hid_throttle_descriptor;
}
#else
static void ChooseDescriptor(void) {
    UCHAR variant = HidStickWhole;
    if (!ReadTestFile(L"\\??\\" HID_STICK_VARIANT_FILE, &variant, 1)) {
        variant = HidStickWhole;
    }
    switch (variant) {
    case HidStickWithoutFriction:
        descriptorBytes = hid_stick_without_friction_descriptor;
        descriptorLength = sizeof hid_stick_without_friction_descriptor;
        break;
    case HidStickOneActuator:
        descriptorBytes = hid_stick_one_actuator_descriptor;
        descriptorLength = sizeof hid_stick_one_actuator_descriptor;
        break;
    default:
        descriptorBytes = hid_stick_descriptor;
        descriptorLength = sizeof hid_stick_descriptor;
        break;
    }
}
#endif

// The test's input, or the stick at rest when there is none yet.
static void ReadInput(HidStickInput* input) {
    HidStickInput read;
    RtlZeroMemory(input, sizeof *input);
    input->x = input->y = input->z = HID_AXIS_CENTRE;
    input->hat = HID_HAT_CENTRED;
    if (ReadTestFile(L"\\??\\" INPUT_FILE, &read, sizeof read)) {
        *input = read;
    }
}

static void PutU16(UCHAR* at, USHORT value) {
    at[0] = (UCHAR)value;
    at[1] = (UCHAR)(value >> 8);
}

static void PutU32(UCHAR* at, ULONG value) {
    PutU16(at, (USHORT)value);
    PutU16(at + 2, (USHORT)(value >> 16));
}

// The input report as the descriptor lays it out; its length.
static ULONG MakeInputReport(UCHAR* report) {
    HidStickInput input;
    ReadInput(&input);
    report[0] = HidInputState;
#ifdef HID_THROTTLE
    PutU16(report + 1, input.z);
    PutU32(report + 3, input.buttons);
    return 7;
#else
    PutU16(report + 1, input.x);
    PutU16(report + 3, input.y);
    report[5] = (UCHAR)(input.hat & 0x0f);
    PutU32(report + 6, input.buttons);
    return 10;
#endif
}

static NTSTATUS Complete(IRP* irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

// Waits for the input to change, up to READ_WAIT_MS, so that the HID class driver's reading
// thread neither spins nor misses a change for long.
static NTSTATUS ReadReport(IRP* irp, ULONG space) {
    UCHAR report[MAX_REPORT];
    ULONG length = 0;
    LARGE_INTEGER pause;
    pause.QuadPart = -10000; // 1 ms
    for (int waited = 0; waited < READ_WAIT_MS; ++waited) {
        length = MakeInputReport(report);
        if (length != lastReportLength || RtlCompareMemory(report, lastReport, length) != length) {
            break;
        }
        KeDelayExecutionThread(KernelMode, FALSE, &pause);
    }
    if (space < length) {
        return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
    }
    if (length != lastReportLength || RtlCompareMemory(report, lastReport, length) != length) {
        RtlCopyMemory(lastReport, report, length);
        lastReportLength = length;
        AppendLog("input", report, length);
    }
    RtlCopyMemory(irp->UserBuffer, report, length);
    return Complete(irp, STATUS_SUCCESS, length);
}

static void FreeAllBlocks(void) {
    RtlZeroMemory(blockUsed, sizeof blockUsed);
}

// What the device does with an output report: it keeps count of the effect blocks in use.
static void TakeOutput(const UCHAR* report, ULONG length) {
    if (length >= 2 && report[0] == HidOutputDeviceControl && report[1] == 4) { // reset
        FreeAllBlocks();
    }
    if (length >= 2 && report[0] == HidOutputBlockFree && report[1] <= HID_EFFECT_BLOCKS) {
        blockUsed[report[1]] = FALSE;
    }
}

// A new effect takes the lowest free block; the block load report tells which, or that the
// device is full.
static void CreateEffect(void) {
    loadedBlock = 0;
    for (UCHAR block = 1; block <= HID_EFFECT_BLOCKS; ++block) {
        if (!blockUsed[block]) {
            blockUsed[block] = TRUE;
            loadedBlock = block;
            return;
        }
    }
}

static NTSTATUS GetFeature(IRP* irp, HID_XFER_PACKET* packet) {
    UCHAR* report = packet->reportBuffer;
    ULONG length;
    ULONG blocksLeft = 0;
    for (UCHAR block = 1; block <= HID_EFFECT_BLOCKS; ++block) {
        blocksLeft += !blockUsed[block];
    }
    switch (packet->reportId) {
    case HidFeatureBlockLoad:
        length = 5;
        if (packet->reportBufferLen < length) {
            return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
        }
        report[0] = HidFeatureBlockLoad;
        report[1] = loadedBlock;
        report[2] = loadedBlock ? 1 : 2; // success, or full
        PutU16(report + 3, (USHORT)(blocksLeft * 64));
        break;
    case HidFeaturePool:
        length = 5;
        if (packet->reportBufferLen < length) {
            return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
        }
        report[0] = HidFeaturePool;
        PutU16(report + 1, HID_EFFECT_BLOCKS * 64);
        report[3] = HID_EFFECT_BLOCKS;
        report[4] = 1; // the device manages its pool
        break;
    default:
        AppendLog("get-feature", &packet->reportId, 1);
        return Complete(irp, STATUS_NOT_SUPPORTED, 0);
    }
    AppendLog("get-feature", report, length);
    return Complete(irp, STATUS_SUCCESS, length);
}

static NTSTATUS GetString(IRP* irp, ULONG space) {
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    const ULONG id = (ULONG)(ULONG_PTR)stack->Parameters.DeviceIoControl.Type3InputBuffer & 0xffff;
    const WCHAR* text = id == HID_STRING_ID_IMANUFACTURER ? L"Quelna tests"
                        : id == HID_STRING_ID_IPRODUCT    ? PRODUCT_NAME
                                                          : L"1";
    ULONG size = sizeof(WCHAR);
    for (const WCHAR* at = text; *at; ++at) {
        size += sizeof(WCHAR);
    }
    if (space < size) {
        return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
    }
    RtlCopyMemory(irp->UserBuffer, text, size);
    return Complete(irp, STATUS_SUCCESS, size);
}

static NTSTATUS NTAPI DispatchInternalIoctl(DEVICE_OBJECT* device, IRP* irp) {
    (void)device;
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    const ULONG space = stack->Parameters.DeviceIoControl.OutputBufferLength;
    HID_XFER_PACKET* packet = irp->UserBuffer;
    switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case IOCTL_HID_GET_DEVICE_DESCRIPTOR: {
        HID_DESCRIPTOR* descriptor = irp->UserBuffer;
        if (space < sizeof *descriptor) {
            return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
        }
        RtlZeroMemory(descriptor, sizeof *descriptor);
        descriptor->bLength = sizeof *descriptor;
        descriptor->bDescriptorType = 0x21;
        descriptor->bcdHID = 0x0111;
        descriptor->bNumDescriptors = 1;
        descriptor->DescriptorList[0].bReportType = 0x22;
        ChooseDescriptor();
        descriptor->DescriptorList[0].wReportLength = (USHORT)descriptorLength;
        return Complete(irp, STATUS_SUCCESS, sizeof *descriptor);
    }
    case IOCTL_HID_GET_REPORT_DESCRIPTOR:
        if (descriptorBytes == NULL) {
            ChooseDescriptor();
        }
        if (space < descriptorLength) {
            return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
        }
        RtlCopyMemory(irp->UserBuffer, descriptorBytes, descriptorLength);
        return Complete(irp, STATUS_SUCCESS, descriptorLength);
    case IOCTL_HID_GET_DEVICE_ATTRIBUTES: {
        HID_DEVICE_ATTRIBUTES* attributes = irp->UserBuffer;
        if (space < sizeof *attributes) {
            return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
        }
        RtlZeroMemory(attributes, sizeof *attributes);
        attributes->Size = sizeof *attributes;
        attributes->VendorID = 0x1209; // pid.codes' test vendor
        attributes->ProductID = PRODUCT_ID;
        attributes->VersionNumber = 0x0100;
        return Complete(irp, STATUS_SUCCESS, sizeof *attributes);
    }
    case IOCTL_HID_GET_STRING:
        return GetString(irp, space);
    case IOCTL_HID_READ_REPORT:
        return ReadReport(irp, space);
    case IOCTL_HID_GET_INPUT_REPORT: {
        UCHAR report[MAX_REPORT];
        const ULONG length = MakeInputReport(report);
        if (packet->reportBufferLen < length) {
            return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
        }
        RtlCopyMemory(packet->reportBuffer, report, length);
        return Complete(irp, STATUS_SUCCESS, length);
    }
    case IOCTL_HID_WRITE_REPORT:
    case IOCTL_HID_SET_OUTPUT_REPORT:
        AppendLog("output", packet->reportBuffer, packet->reportBufferLen);
        TakeOutput(packet->reportBuffer, packet->reportBufferLen);
        return Complete(irp, STATUS_SUCCESS, packet->reportBufferLen);
    case IOCTL_HID_SET_FEATURE:
        AppendLog("set-feature", packet->reportBuffer, packet->reportBufferLen);
        if (packet->reportId == HidFeatureCreateEffect) {
            CreateEffect();
        }
        return Complete(irp, STATUS_SUCCESS, packet->reportBufferLen);
    case IOCTL_HID_GET_FEATURE:
        return GetFeature(irp, packet);
    case IOCTL_HID_ACTIVATE_DEVICE:
    case IOCTL_HID_DEACTIVATE_DEVICE:
        return Complete(irp, STATUS_SUCCESS, 0);
    default:
        return Complete(irp, STATUS_NOT_SUPPORTED, 0);
    }
}

static NTSTATUS NTAPI DispatchPnp(DEVICE_OBJECT* device, IRP* irp) {
    HID_DEVICE_EXTENSION* extension = device->DeviceExtension;
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE:
        lastReportLength = 0;
        FreeAllBlocks();
        AppendLog("start", NULL, 0);
        irp->IoStatus.Status = STATUS_SUCCESS;
        break;
    case IRP_MN_REMOVE_DEVICE:
    case IRP_MN_SURPRISE_REMOVAL:
        AppendLog("remove", NULL, 0);
        irp->IoStatus.Status = STATUS_SUCCESS;
        break;
    case IRP_MN_STOP_DEVICE:
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
        irp->IoStatus.Status = STATUS_SUCCESS;
        break;
    default:
        break;
    }
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(extension->NextDeviceObject, irp);
}

static NTSTATUS NTAPI DispatchPower(DEVICE_OBJECT* device, IRP* irp) {
    HID_DEVICE_EXTENSION* extension = device->DeviceExtension;
    PoStartNextPowerIrp(irp);
    IoSkipCurrentIrpStackLocation(irp);
    return PoCallDriver(extension->NextDeviceObject, irp);
}

static NTSTATUS NTAPI AddDevice(DRIVER_OBJECT* driver, DEVICE_OBJECT* device) {
    (void)driver;
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}

static void NTAPI Unload(DRIVER_OBJECT* driver) {
    (void)driver;
}

NTSTATUS NTAPI DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath) {
    driver->DriverExtension->AddDevice = AddDevice;
    driver->DriverUnload = Unload;
    driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
    driver->MajorFunction[IRP_MJ_POWER] = DispatchPower;
    driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = DispatchInternalIoctl;

    HID_MINIDRIVER_REGISTRATION registration;
    RtlZeroMemory(&registration, sizeof registration);
    registration.Revision = HID_REVISION;
    registration.DriverObject = driver;
    registration.RegistryPath = registryPath;
    registration.DeviceExtensionSize = sizeof(ULONG_PTR);
    // Not polled: the HID class driver's reading thread waits in ReadReport for a change.
    registration.DevicesArePolled = FALSE;
    return HidRegisterMinidriver(&registration);
}
