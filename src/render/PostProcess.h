// Post-processing targets and passes.
#pragma once

class EPostProcess {
public:
    void Release() {}
    void CreateResources() {}
};

extern EPostProcess PostProcess;
