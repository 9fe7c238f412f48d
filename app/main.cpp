// Program entry. The application shell fills this in; for now it starts and ends cleanly.
int main(int, char**)
{
    return 0;
}
