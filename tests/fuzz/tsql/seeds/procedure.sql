CREATE PROCEDURE dbo.p_add @a int, @b int = 2, @sum int OUTPUT AS
BEGIN
    SET NOCOUNT ON
    DECLARE @i int
    SET @i = 0
    WHILE @i < @a BEGIN SET @i = @i + 1 IF @i = 3 CONTINUE IF @i > 10 BREAK END
    SELECT @sum = @a + @b
    IF @sum IS NULL RAISERROR ('no sum %d', 16, 1, @a)
    RETURN @sum
END
GO
DECLARE @r int, @s int
EXEC @r = dbo.p_add 1, @sum = @s OUTPUT
EXEC sp_executesql N'SELECT @x', N'@x int', @x = 5
