#pragma once

// How the build's manifest helper has the plug-in describe its control-port plug-in, once the
// framework's writer has described the first: the control-port plug-in's extension data holds
// this under KORVEL_LV2_PORTS_TURTLE_URI, and write, given the library's path, writes ports.ttl
// beside it and adds the plug-in to manifest.ttl. It returns 0 on success, as the framework's
// writer does.
#define KORVEL_LV2_PORTS_TURTLE_URI "urn:korvel:lv2:ports-turtle"

struct KorvelPortsTurtle
{
    int (*write) (const char* libraryPath);
};
