// The automap and its device resources.
#pragma once

class CPAutoMap {
public:
    void ReleaseResources() {}
    void CreateResources() {}
};

extern CPAutoMap AutoMap;
