// Preloaded into the application that a window test starts (LD_PRELOAD): while the environment
// variable KS_TEST_SERIAL_PORTS names a file, libserialport's port listing shows that file's ports
// and hides the system's, so that simulated devices on pseudo-terminals in the test process show
// up in the application as USB serial ports. The file is read again at every listing; a test plugs
// and unplugs a device by replacing it (written aside, then renamed over it). One port a line, its
// fields separated by tabs:
//
//     <device path> TAB <USB vendor id, hex> TAB <USB product id, hex> TAB <serial number> TAB <description>
//
// The serial number and the description may hold blanks and may be empty; lines that start with
// "#" and lines without both ids are skipped. Without the variable every call goes to
// libserialport itself. Opening a port is not libserialport's part here: the application opens
// the path with termios, which takes a pseudo-terminal as it is.
//
// Built without sanitizers: it is loaded into sanitized programs, which bring their own runtime.
#define _GNU_SOURCE
#include <libserialport.h>

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The listed ports are ours, told apart from libserialport's by their first word.
struct sp_port {
    uint64_t magic;
    char* name;
    char* description;
    char* serial;
    int vendorId;
    int productId;
};

static const uint64_t fakeMagic = 0x4b53464b504f5254ull;
// An empty listing; never freed.
static struct sp_port* emptyList[1] = {NULL};

static int isFake(const struct sp_port* port)
{
    if (!port)
        return 0;
    uint64_t first = 0;
    memcpy(&first, port, sizeof first);
    return first == fakeMagic;
}

static void* real(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

static const char* portsFile(void)
{
    const char* file = getenv("KS_TEST_SERIAL_PORTS");
    return file && *file ? file : NULL;
}

static void freeFake(struct sp_port* port)
{
    if (!port)
        return;
    free(port->name);
    free(port->description);
    free(port->serial);
    free(port);
}

static struct sp_port* makeFake(const char* name, int vendorId, int productId, const char* serial,
                                const char* description)
{
    struct sp_port* port = calloc(1, sizeof *port);
    if (!port)
        return NULL;
    port->magic = fakeMagic;
    port->name = strdup(name);
    port->serial = strdup(serial);
    port->description = strdup(description);
    port->vendorId = vendorId;
    port->productId = productId;
    if (!port->name || !port->serial || !port->description) {
        freeFake(port);
        return NULL;
    }
    return port;
}

// The next tab-separated field of `*rest` ("" once the line is used up).
static char* nextField(char** rest)
{
    char* field = *rest;
    char* tab = strchr(field, '\t');
    if (tab) {
        *tab = '\0';
        *rest = tab + 1;
    } else {
        *rest = field + strlen(field);
    }
    return field;
}

static int parseId(const char* text, int* id)
{
    char* end = NULL;
    long value = strtol(text, &end, 16);
    if (!*text || *end || value < 0 || value > 0xffff)
        return 0;
    *id = (int)value;
    return 1;
}

static enum sp_return listFakePorts(const char* file, struct sp_port*** list_ptr)
{
    *list_ptr = emptyList;
    FILE* in = fopen(file, "re");
    // No file: nothing plugged in.
    if (!in)
        return SP_OK;
    struct sp_port** list = NULL;
    size_t count = 0;
    char* line = NULL;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, in)) >= 0) {
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            line[--length] = '\0';
        if (length == 0 || line[0] == '#')
            continue;
        char* rest = line;
        const char* name = nextField(&rest);
        const char* vendor = nextField(&rest);
        const char* product = nextField(&rest);
        const char* serial = nextField(&rest);
        const char* description = rest;
        int vendorId = 0, productId = 0;
        if (!*name || !parseId(vendor, &vendorId) || !parseId(product, &productId))
            continue;
        struct sp_port* port = makeFake(name, vendorId, productId, serial, description);
        struct sp_port** grown = port ? realloc(list, (count + 2) * sizeof *list) : NULL;
        if (!grown) {
            freeFake(port);
            break;
        }
        list = grown;
        list[count++] = port;
        list[count] = NULL;
    }
    free(line);
    fclose(in);
    if (list)
        *list_ptr = list;
    return SP_OK;
}

enum sp_return sp_list_ports(struct sp_port*** list_ptr)
{
    if (!list_ptr)
        return SP_ERR_ARG;
    const char* file = portsFile();
    if (file)
        return listFakePorts(file, list_ptr);
    enum sp_return (*next)(struct sp_port***) = real("sp_list_ports");
    return next ? next(list_ptr) : SP_ERR_SUPP;
}

void sp_free_port_list(struct sp_port** ports)
{
    if (!ports || ports == emptyList)
        return;
    if (isFake(ports[0])) {
        for (struct sp_port** p = ports; *p; ++p)
            freeFake(*p);
        free(ports);
        return;
    }
    void (*next)(struct sp_port**) = real("sp_free_port_list");
    if (next)
        next(ports);
}

enum sp_return sp_copy_port(const struct sp_port* port, struct sp_port** copy_ptr)
{
    if (isFake(port)) {
        if (!copy_ptr)
            return SP_ERR_ARG;
        *copy_ptr = makeFake(port->name, port->vendorId, port->productId, port->serial, port->description);
        return *copy_ptr ? SP_OK : SP_ERR_MEM;
    }
    enum sp_return (*next)(const struct sp_port*, struct sp_port**) = real("sp_copy_port");
    return next ? next(port, copy_ptr) : SP_ERR_SUPP;
}

void sp_free_port(struct sp_port* port)
{
    if (isFake(port)) {
        freeFake(port);
        return;
    }
    void (*next)(struct sp_port*) = real("sp_free_port");
    if (next)
        next(port);
}

// A string property: the fake port's, else libserialport's.
#define FORWARD_STRING(function, fakeValue)                                                     \
    char* function(const struct sp_port* port)                                                  \
    {                                                                                           \
        if (isFake(port))                                                                       \
            return (fakeValue);                                                                 \
        char* (*next)(const struct sp_port*) = real(#function);                                 \
        return next ? next(port) : NULL;                                                        \
    }

FORWARD_STRING(sp_get_port_name, port->name)
FORWARD_STRING(sp_get_port_description, port->description)
// A device without a serial number has none to tell.
FORWARD_STRING(sp_get_port_usb_serial, *port->serial ? port->serial : NULL)
FORWARD_STRING(sp_get_port_usb_manufacturer, NULL)
FORWARD_STRING(sp_get_port_usb_product, port->description)
FORWARD_STRING(sp_get_port_bluetooth_address, NULL)

enum sp_transport sp_get_port_transport(const struct sp_port* port)
{
    if (isFake(port))
        return SP_TRANSPORT_USB;
    enum sp_transport (*next)(const struct sp_port*) = real("sp_get_port_transport");
    return next ? next(port) : SP_TRANSPORT_NATIVE;
}

enum sp_return sp_get_port_usb_vid_pid(const struct sp_port* port, int* usb_vid, int* usb_pid)
{
    if (isFake(port)) {
        if (usb_vid)
            *usb_vid = port->vendorId;
        if (usb_pid)
            *usb_pid = port->productId;
        return SP_OK;
    }
    enum sp_return (*next)(const struct sp_port*, int*, int*) = real("sp_get_port_usb_vid_pid");
    return next ? next(port, usb_vid, usb_pid) : SP_ERR_SUPP;
}

enum sp_return sp_get_port_usb_bus_address(const struct sp_port* port, int* usb_bus, int* usb_address)
{
    if (isFake(port)) {
        if (usb_bus)
            *usb_bus = 1;
        if (usb_address)
            *usb_address = 1;
        return SP_OK;
    }
    enum sp_return (*next)(const struct sp_port*, int*, int*) = real("sp_get_port_usb_bus_address");
    return next ? next(port, usb_bus, usb_address) : SP_ERR_SUPP;
}
