// Does nothing: the start-up benchmark compares vaultry's whole-process time with this.
int main() { return 0; }
