// A main module without DOS_PROGRAM: the link fails and says what to write.
void MainModule() {}
